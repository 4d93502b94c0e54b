# Runs one fuzz target for SECONDS on WORK, a scratch corpus seeded from
# SEEDS; any crash, leak or sanitizer report fails the test.
file(MAKE_DIRECTORY "${WORK}")
execute_process(
  COMMAND "${FUZZER}" -max_total_time=${SECONDS} -print_final_stats=1
          -artifact_prefix=${WORK}/ "${WORK}" "${SEEDS}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FUZZER} found a failure (status ${status}); the input is in ${WORK}")
endif()
