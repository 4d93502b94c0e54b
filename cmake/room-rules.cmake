# The rooms' rules, checked on what is linked. After the rooms are built,
# cmake/symbol-rule.cmake reads each room's objects with nm: every symbol
# that an object leaves undefined must be its room's own, one of a room that
# the room may call, or an outside symbol on one of the lists that the room
# may use. Anything else stops the build, named with the source that calls
# it. (cmake/include-rule.cmake refuses what the spelling of an include
# shows.) Included by the top CMakeLists.txt once every room is defined.

# The rooms, from the top: the target that builds each, the rooms each may
# call, and after the colon the lists of outside symbols (below) each may
# use. main is the executable's own sources. host_parts is the part of the
# host that only main may reach, the objects of its platform folders (one
# class per interface and the bundle of them, HostParts, which main builds;
# their header is in the program's include root alone); what the host offers
# the rooms above is the rest of it, its interfaces. The fault classes are
# core's, which the host links. Only the host calls the operating system.
#    room      target              rooms it may call                                 outside symbols
set(QUORVALIST_ROOM_RULES
    "main      quorvalist          run listing command screen host host_parts core : runtime strings"
    "run       quorvalist_run      listing command screen host core                : runtime strings"
    "listing   quorvalist_listing  host core                                       : runtime strings"
    "command   quorvalist_command  host core                                       : runtime strings"
    "screen    quorvalist_screen   host core                                       : runtime strings"
    "host      quorvalist_host     core                                            : system"
    "core      quorvalist_core                                                     : runtime strings")
# The folders of a room whose objects are its parts, apart from the room.
set(QUORVALIST_ROOM_PARTS_host posix windows)

# The lists of outside symbols, each entry a regular expression for a whole
# mangled name; a list's _EXCEPT takes back what its entries let through.
# runtime: the C++ runtime and standard library, and what the compiler, the
# linker and the start-up call by themselves.
set(QUORVALIST_SYMBOLS_runtime
  "_ZN?K?S[tabdios].*"                # std:: functions, members and objects
  "_ZT[ISVT]N?S[tabdios].*"           # their typeinfo, names and vtables
  "_ZTVN10__cxxabiv1.*"               # typeinfo's own vtables
  "_Z(nw|na|dl|da).*"                 # operator new, new[], delete and delete[]
  "__cxa_.*" "__gxx_personality_.*" "_Unwind_.*"  # exceptions; statics' guards and ends
  "__dso_handle" "atexit" "__main"    # statics' ends (atexit on mingw); mingw's start
  "_GLOBAL_OFFSET_TABLE_" "__tls_get_addr" "__emutls_get_address"
  "__stack_chk_fail" "__stack_chk_guard" "___?chkstk_ms"  # stack protection and probes
  "__(asan|ubsan|sanitizer|sancov)_.*" "__(start|stop)___sancov_.*")  # sanitizers, fuzzing
# Less what of the standard library calls the host: the standard streams,
# files and the file system, clocks, threads and sleeps, the random device
# and locales by name.
set(QUORVALIST_SYMBOLS_runtime_EXCEPT
  "_ZSt[0-9]+w?c(in|out|err|log)" ".*St8ios_base4Init.*"
  ".*(basic_[io]?fstream|basic_filebuf|St10filesystem).*"
  ".*St6chrono.*_clock3now.*" ".*St(6thread|11this_thread|13random_device).*"
  "_ZNSt6locale(C[12]EPKc|6global).*")
# strings: the C library's memory and string functions, which ask nothing
# of the host, and what the compiler makes of them (bcmp; the checked
# copies of _FORTIFY_SOURCE).
set(QUORVALIST_SYMBOLS_strings
  "w?mem(cpy|move|set|cmp|chr)" "bcmp" "(str|wcs)(n?len|n?cmp|r?chr|str|c?spn|pbrk)"
  "__mem(cpy|move|set)_chk")
# system: everything, the operating system and all of its C library.
set(QUORVALIST_SYMBOLS_system ".*")

# The mechanics. quorvalist_symbol_rule(NAME [ALL] [ROOM room OBJECTS target]):
# a target NAME that checks every room; with ROOM, the objects of the object
# library `target` are checked as that room's own sources (a probe).
function(quorvalist_symbol_rule name)
  cmake_parse_arguments(PARSE_ARGV 1 rule "ALL" "ROOM;OBJECTS" "")
  if(NOT CMAKE_NM)
    message(FATAL_ERROR "The rooms' rules need nm, which CMake did not find")
  endif()
  find_program(QUORVALIST_CXXFILT c++filt)
  # 32-bit Windows puts "_" before every C name.
  set(prefix "")
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(prefix "_")
  endif()
  set(content "set(NM \"${CMAKE_NM}\")\nset(CXXFILT \"${QUORVALIST_CXXFILT}\")\nset(PREFIX \"${prefix}\")\n")
  set(rooms)
  set(lists)
  set(depends)
  foreach(row ${QUORVALIST_ROOM_RULES})
    string(REGEX MATCH "^([^:]*):(.*)$" row "${row}")
    set(uses "${CMAKE_MATCH_2}")
    string(REGEX MATCHALL "[^ ]+" row "${CMAKE_MATCH_1}")
    string(REGEX MATCHALL "[^ ]+" uses "${uses}")
    list(POP_FRONT row room target)
    list(APPEND rooms ${room})
    set(objects "$<TARGET_OBJECTS:${target}>")
    if(room STREQUAL rule_ROOM)
      string(APPEND objects ";$<TARGET_OBJECTS:${rule_OBJECTS}>")
      list(APPEND depends ${rule_OBJECTS} "$<TARGET_OBJECTS:${rule_OBJECTS}>")
    endif()
    list(APPEND depends ${target} "$<TARGET_OBJECTS:${target}>")
    string(APPEND content "set(objects_${room} \"${objects}\")\nset(calls_${room} \"${row}\")\n"
           "set(parts_${room} \"${QUORVALIST_ROOM_PARTS_${room}}\")\n"
           "set(uses_${room} \"${uses}\")\n")
    list(APPEND lists ${uses})
  endforeach()
  list(REMOVE_DUPLICATES lists)
  foreach(list ${lists})
    string(APPEND content "set(symbols_${list} [==[${QUORVALIST_SYMBOLS_${list}}]==])\n"
           "set(symbols_${list}_except [==[${QUORVALIST_SYMBOLS_${list}_EXCEPT}]==])\n")
  endforeach()
  string(APPEND content "set(rooms \"${rooms}\")\n")
  set(rules ${CMAKE_BINARY_DIR}/symbol-rule/${name}-$<CONFIG>.cmake)
  file(GENERATE OUTPUT ${rules} CONTENT "${content}")
  set(stamp ${CMAKE_BINARY_DIR}/symbol-rule/${name}-$<CONFIG>.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DRULES=${rules} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/symbol-rule.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${depends} ${rules} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/symbol-rule.cmake
    VERBATIM)
  if(rule_ALL)
    add_custom_target(${name} ALL DEPENDS ${stamp})
  else()
    add_custom_target(${name} DEPENDS ${stamp})
  endif()
endfunction()

# Every room has a rule, every rule a room, and every room a rule names is
# one: a room added or renamed must be given its place here first.
set(rooms)
set(targets)
set(called)
foreach(row ${QUORVALIST_ROOM_RULES})
  string(REGEX MATCH "^[^:]*" row "${row}")
  string(REGEX MATCHALL "[^ ]+" row "${row}")
  list(POP_FRONT row room target)
  list(APPEND rooms ${room} ${room}_parts)
  list(APPEND targets ${target})
  list(APPEND called ${row})
  if(NOT TARGET ${target})
    message(FATAL_ERROR "cmake/room-rules.cmake: the ${room} room's target ${target} is not defined")
  endif()
endforeach()
foreach(room ${called})
  if(NOT room IN_LIST rooms)
    message(FATAL_ERROR "cmake/room-rules.cmake: a rule names ${room}, which is no room")
  endif()
endforeach()
get_directory_property(defined BUILDSYSTEM_TARGETS)
foreach(target ${defined})
  get_target_property(type ${target} TYPE)
  if(target MATCHES "^quorvalist_" AND type STREQUAL "STATIC_LIBRARY" AND NOT target IN_LIST targets)
    message(FATAL_ERROR "cmake/room-rules.cmake: the room ${target} has no rule")
  endif()
endforeach()

quorvalist_symbol_rule(symbol_rule ALL)
