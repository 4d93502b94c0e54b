// The whole listing over arbitrary conference-file bytes: the reader,
// fieldText, both templates, the listing file and the redirected screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "screen/console.hpp"
#include "run/listing_run.hpp"
#include "support/ansi_console.hpp"
#include "support/fake_system.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvalist::testing::FakeSystem system;
  const std::string board(reinterpret_cast<const char*>(data), size);
  system.files["mconf.dat"] = board;
  int status;
  {
    quorvalist::Console console(system, quorvalist::testing::openAnsiTerminal);
    const quorvalist::CommandLine commandLine(system.commandTail());
    status = quorvalist::ListingRun(console, commandLine).run();
  }
  // A field without NUL is the only failure these bytes can cause.
  if (status != 0 && status != 5) std::abort();
  if (system.files["mconf.dat"] != board) std::abort();
  if (system.openHandles() != 0) std::abort();
  const std::string& listing = system.files["conflist.txt"];
  if (!listing.empty() && listing.substr(listing.size() - 2) != "\r\n") std::abort();
  // Below 10,000 conferences every line is 76 bytes.
  if (listing.size() % 76 != 0) std::abort();
  return 0;
}
