// The screen room reaching the host through the standard library's own
// doors to it: a standard stream, a file and a clock.
#include <chrono>
#include <fstream>
#include <iostream>

void note(const char* text) { std::cout << text; }
bool capabilitiesThere() { return std::ifstream("/etc/termcap").good(); }
long long now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }
