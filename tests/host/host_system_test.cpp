// The host's file steps on real files, the same on every host.
#include "host/host_system.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/host_directory.hpp"

namespace quorvalist {
namespace {

TEST_F(HostSystemTest, OpensCreatesReadsAndWrites) {
  // The file does not exist yet, and asking for it must report that instead of creating it.
  EXPECT_EQ(host_.openFile("f", Access::readWrite).fault, HostFault::notFound);
  FileResult created = host_.createFile("f");
  ASSERT_EQ(created.fault, HostFault::none);
  CountResult written = host_.write(created.handle, std::string_view("hello"));
  EXPECT_EQ(written.count, 5u);
  EXPECT_EQ(host_.closeFile(created.handle), HostFault::none);

  FileResult opened = host_.openFile("f", Access::readWrite);
  ASSERT_EQ(opened.fault, HostFault::none);
  char buffer[41];
  // The read starts at the second byte, as offsets count from zero. Only four of the 41 bytes
  // asked for exist, so the text is built from count, not from the buffer's size.
  CountResult read = host_.readAt(opened.handle, 1, buffer);
  EXPECT_EQ(read.fault, HostFault::none);
  EXPECT_EQ(std::string(buffer, read.count), "ello");
  // At and past the end, also past 4 GiB: no bytes, no fault.
  for (std::int64_t offset : {std::int64_t{5}, std::int64_t{1} << 20, std::int64_t{1} << 32}) {
    SCOPED_TRACE(offset);
    // None of these offsets may wrap: 1 << 32 kept in 32 bits would be 0 and bring back five
    // bytes.
    CountResult beyond = host_.readAt(opened.handle, offset, buffer);
    EXPECT_EQ(beyond.fault, HostFault::none);
    EXPECT_EQ(beyond.count, 0u);
  }
  EXPECT_EQ(host_.truncate(opened.handle), HostFault::none);
  EXPECT_EQ(host_.closeFile(opened.handle), HostFault::none);
  EXPECT_EQ(std::filesystem::file_size("f"), 0u);
}

TEST_F(HostSystemTest, CreatingNeverCutsAFileThatAppeared) {
  { std::ofstream("f") << "keep"; }
  // Creating a file that exists counts as success, not as a fault, and the size below shows that
  // its four bytes are still there.
  FileResult created = host_.createFile("f");
  ASSERT_EQ(created.fault, HostFault::none);
  host_.closeFile(created.handle);
  EXPECT_EQ(std::filesystem::file_size("f"), 4u);
}

}  // namespace
}  // namespace quorvalist
