// The Win32 host's answers, on real files and the real console API.
#include "console/host_system.hpp"

#include <windows.h>

#include <gtest/gtest.h>

namespace quorvalist {
namespace {

TEST(WindowsHostSystem, Builds) { SUCCEED(); }

}  // namespace
}  // namespace quorvalist
