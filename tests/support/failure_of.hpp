// The number of the RunError a step throws; 0 when it throws none.
#pragma once

#include "core/run_error.hpp"

namespace quorvalist::testing {

int failureOf(auto&& step) {
  try {
    step();
  } catch (const RunError& error) {
    return error.number();
  }
  return 0;
}

}  // namespace quorvalist::testing
