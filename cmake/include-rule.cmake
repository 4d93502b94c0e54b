# cmake -DSOURCE=<folder> -P include-rule.cmake
# Fails, naming each offending line, when a source under SOURCE includes a
# file through "../".
file(GLOB_RECURSE sources ${SOURCE}/*.cpp ${SOURCE}/*.hpp ${SOURCE}/*.h)
set(offences)
foreach(source ${sources})
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]\\.\\./")
  foreach(line ${lines})
    file(RELATIVE_PATH name ${SOURCE} ${source})
    list(APPEND offences "${name}: ${line}")
  endforeach()
endforeach()
if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "An include climbs out of its folder with \"../\":\n  ${text}")
endif()
