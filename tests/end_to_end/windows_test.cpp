// The program on Windows: what only this host does.
#include <windows.h>

#include <gtest/gtest.h>

#include "end_to_end/program.hpp"
#include "support/board.hpp"

namespace quorvalist::testing {
namespace {

TEST(Windows, Builds) { SUCCEED(); }

}  // namespace
}  // namespace quorvalist::testing
