// The steps of the listing run at which a failure can arise, each with the
// fixed code that forms the second half of its failure place. This is the
// one table of those codes.
#pragma once

#include <cstdint>

namespace quorvalist {

enum class RunStep : std::uint16_t {
  start = 0x0010,
  showBanner = 0x0024,
  openConferenceFile = 0x0041,
  openListingFile = 0x004A,
  readDescription = 0x0063,
  descriptionText = 0x0070,
  readNetwork = 0x0081,
  networkText = 0x008E,
  writeListingLine = 0x00B6,
  showConference = 0x00D4,
  closeFiles = 0x0102,
  showPrinting = 0x0118,
  runPrintCommand = 0x012D,
  showDone = 0x0139,
};

}  // namespace quorvalist
