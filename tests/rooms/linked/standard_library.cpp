// The screen room reading the environment and opening a file through the
// standard library's own headers.
#include <cstdio>
#include <cstdlib>

const char* terminalName() { return std::getenv("TERM"); }
std::FILE* openCapabilities() { return std::fopen("/etc/termcap", "r"); }
