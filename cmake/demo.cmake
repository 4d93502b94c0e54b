# Runs the program on the sample board in a fresh scratch directory and shows
# where the listing went and how it begins. The build tool's output is no
# terminal, so the screen's text goes to a file rather than through here
# with the board's raw bytes.
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
file(COPY "${BOARD}" DESTINATION "${SCRATCH}")
execute_process(COMMAND "${PROGRAM}" WORKING_DIRECTORY "${SCRATCH}" RESULT_VARIABLE status
                INPUT_FILE /dev/null OUTPUT_FILE "${SCRATCH}/screen.txt")
# Only the printable runs of the listing: its last conference holds code page 437 bytes.
file(STRINGS "${SCRATCH}/conflist.txt" lines LIMIT_COUNT 3)
list(JOIN lines "\n" head)
message("quorvalist ended with exit status ${status}.\n"
        "The listing is ${SCRATCH}/conflist.txt; it begins:\n${head}\n"
        "To see the coloured screen, run it in a terminal: cd ${SCRATCH} && ${PROGRAM}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the demo run failed")
endif()
