// The whole listing over arbitrary conference-file bytes: the reader,
// fieldText, both templates, the listing file and the redirected screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/fake_host.hpp"
#include "support/fake_run.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvalist::testing::FakeHost host;
  const std::string board(reinterpret_cast<const char*>(data), size);
  host.files.files["mconf.dat"] = board;
  const int status = quorvalist::testing::runListing(host, quorvalist::CommandLine(""));
  // A field without NUL is the only failure these bytes can cause.
  if (status != 0 && status != 5) std::abort();
  if (host.files.files["mconf.dat"] != board) std::abort();
  if (host.files.openHandles() != 0) std::abort();
  const std::string& listing = host.files.files["conflist.txt"];
  if (!listing.empty() && listing.substr(listing.size() - 2) != "\r\n") std::abort();
  // Below 10,000 conferences every line is 76 bytes.
  if (listing.size() % 76 != 0) std::abort();
  return 0;
}
