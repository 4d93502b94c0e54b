// The start of a C++ program and nothing else: it loads what the program
// loads (the C++ runtime and the unwinder, libstdc++ and libgcc_s) and is
// built with the program's own compile and link flags (bench/run takes them
// from the release build), so that the start-up the program adds shows
// beside it.
#include <stdexcept>

int main(int argc, char**) {
  // An exception that is never thrown keeps both libraries needed.
  try {
    if (argc > 1000) throw std::runtime_error("too many arguments");
  } catch (const std::exception&) {
    return 1;
  }
  return 0;
}
