# cmake -DSOURCE=<folder> -P include-rule.cmake
# Fails, naming each offending line, when a source under SOURCE includes a
# file through a path with "..", an absolute path or a macro, or when a
# source outside SOURCE/host includes a header of the operating system, in
# angle brackets or in quotes: only the host room calls the host. What no
# spelling shows (a declaration written by hand, the C library's getenv
# through <cstdlib>) is refused by the symbol rule, on what each room links
# (cmake/room-rules.cmake).
file(GLOB_RECURSE sources ${SOURCE}/*.cpp ${SOURCE}/*.hpp ${SOURCE}/*.h)
# The headers that are nothing but the operating system's, as the rule
# compares them: in lower case, with "/" for "\" and no "./" or "//".
set(system_headers
  # POSIX, Linux and macOS
  "unistd|termios|signal|poll|fcntl|dlfcn|spawn|pthread|errno|dirent|pwd|grp|langinfo|pty|utmpx?|sched"
  "semaphore|syslog|netdb|glob|fnmatch|wordexp|libgen|ftw|aio|mqueue|ucontext"
  "(sys|linux|asm|asm-generic|bits|arpa|netinet|net|mach|mach-o)/.*"
  # Win32 and the Microsoft C library's own
  "windows|win[a-z0-9_]*|[a-z0-9_]*api[a-z0-9_]*|io|conio|direct|process|share|tlhelp32|dbghelp|nt[a-z]*")
list(JOIN system_headers "|" system_headers)
set(system_headers "^((${system_headers})\\.h|csignal|cerrno)$")
set(offences)
foreach(source ${sources})
  file(RELATIVE_PATH name ${SOURCE} ${source})
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*(include|include_next|import)([^a-z_0-9]|$)")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    if(NOT line MATCHES "^#[ \t]*[a-z_]+[ \t]*([<\"])([^>\"]*)[>\"]")
      list(APPEND offences "${name}: ${line} (a macro include: the rule reads an include as it is spelt)")
      continue()
    endif()
    set(path "${CMAKE_MATCH_2}")
    if(path MATCHES "\\.\\.")
      list(APPEND offences "${name}: ${line} (a path with \"..\")")
      continue()
    endif()
    if(path MATCHES "^([/\\\\]|[A-Za-z]:)")
      list(APPEND offences "${name}: ${line} (an absolute path)")
      continue()
    endif()
    if(NOT name MATCHES "^host/")
      string(TOLOWER "${path}" path)
      string(REPLACE "\\" "/" path "${path}")
      string(REGEX REPLACE "//+" "/" path "${path}")
      string(REGEX REPLACE "(^|/)(\\./)+" "\\1" path "${path}")
      if(path MATCHES "${system_headers}")
        list(APPEND offences "${name}: ${line} (a host header outside the host room)")
      endif()
    endif()
  endforeach()
endforeach()
if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "An include breaks the rooms' rule:\n  ${text}")
endif()
