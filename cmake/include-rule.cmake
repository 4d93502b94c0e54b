# cmake -DSOURCE=<folder> -P include-rule.cmake
# Fails, naming each offending line, when a source under SOURCE includes a
# file through "../", or when a source outside SOURCE/host includes a header
# of the operating system: only the host room calls the host.
file(GLOB_RECURSE sources ${SOURCE}/*.cpp ${SOURCE}/*.hpp ${SOURCE}/*.h)
set(system_headers "windows\\.h|winbase\\.h|io\\.h|conio\\.h|unistd\\.h|termios\\.h|signal\\.h|csignal|poll\\.h|fcntl\\.h|dlfcn\\.h|spawn\\.h|pthread\\.h|errno\\.h|cerrno|sys/[^>]*")
set(offences)
foreach(source ${sources})
  file(RELATIVE_PATH name ${SOURCE} ${source})
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]\\.\\./")
  foreach(line ${lines})
    list(APPEND offences "${name}: ${line}")
  endforeach()
  if(NOT name MATCHES "^host/")
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<(${system_headers})>")
    foreach(line ${lines})
      list(APPEND offences "${name}: ${line} (a host header outside the host room)")
    endforeach()
  endif()
endforeach()
if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "An include breaks the rooms' rule:\n  ${text}")
endif()
