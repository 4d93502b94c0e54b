// The POSIX host behind the System interface.
#pragma once

#include "console/system.hpp"

namespace quorvalist {

class HostSystem final : public System {
 public:
  FileResult openFile(const char* name, Access access) override;
  FileResult createFile(const char* name) override;
  CountResult readAt(int handle, std::int64_t offset, std::span<char> buffer) override;
  CountResult write(int handle, std::span<const char> bytes) override;
  HostFault truncate(int handle) override;
  HostFault closeFile(int handle) override;
  void writeOutput(std::string_view bytes) override;
  std::uint16_t codeSegment() override;
};

}  // namespace quorvalist
