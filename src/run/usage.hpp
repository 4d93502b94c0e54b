// What the program says of itself when asked: its usage and its version.
#pragma once

#include <string_view>

namespace quorvalist {

// The short usage that --help, -h and /? print.
std::string_view helpText();
// "quorvalist 1.0", with a line end.
std::string_view versionText();

}  // namespace quorvalist
