// The host's file steps on real files, the same on every host.
#include "host/host_parts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/host_directory.hpp"

namespace quorvalist {
namespace {

TEST_F(HostFilesTest, OpensCreatesReadsAndWrites) {
  EXPECT_EQ(files_.openFile("f", Access::readWriteOrRead).fault, HostFault::notFound);
  FileResult created = files_.createFile("f");
  ASSERT_EQ(created.fault, HostFault::none);
  CountResult written = files_.write(created.handle, std::string_view("hello"));
  EXPECT_EQ(written.count, 5u);
  EXPECT_EQ(files_.closeFile(created.handle), HostFault::none);

  FileResult opened = files_.openFile("f", Access::readWriteOrRead);
  ASSERT_EQ(opened.fault, HostFault::none);
  char buffer[41];
  CountResult read = files_.readAt(opened.handle, 1, buffer);
  EXPECT_EQ(read.fault, HostFault::none);
  EXPECT_EQ(std::string(buffer, read.count), "ello");
  // Each read starts where it says, whatever the one before it read.
  read = files_.readAt(opened.handle, 0, std::span<char>(buffer, 2));
  EXPECT_EQ(read.fault, HostFault::none);
  EXPECT_EQ(std::string(buffer, read.count), "he");
  // At and past the end, also past 4 GiB: no bytes, no fault.
  for (std::int64_t offset : {std::int64_t{5}, std::int64_t{1} << 20, std::int64_t{1} << 32}) {
    SCOPED_TRACE(offset);
    CountResult beyond = files_.readAt(opened.handle, offset, buffer);
    EXPECT_EQ(beyond.fault, HostFault::none);
    EXPECT_EQ(beyond.count, 0u);
  }
  EXPECT_EQ(files_.truncate(opened.handle), HostFault::none);
  EXPECT_EQ(files_.closeFile(opened.handle), HostFault::none);
  EXPECT_EQ(std::filesystem::file_size("f"), 0u);
}

// readPartAt and then finishReadAt give what readAt gives: the whole
// buffer at once, a file's last bytes, nothing at and past its end.
TEST_F(HostFilesTest, AReadInTwoStepsIsOneRead) {
  { std::ofstream("f") << "hello"; }
  FileResult opened = files_.openFile("f", Access::readWriteOrRead);
  ASSERT_EQ(opened.fault, HostFault::none);
  const struct {
    std::int64_t offset;
    std::size_t size;
    std::ptrdiff_t part;  // what the first step answers
    std::string text;
  } cases[] = {{0, 2, 2, "he"}, {1, 41, 4, "ello"}, {5, 41, 0, ""}, {std::int64_t{1} << 32, 41, 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    char buffer[41];
    const std::span<char> room(buffer, c.size);
    const std::ptrdiff_t part = files_.readPartAt(opened.handle, c.offset, room);
    EXPECT_EQ(part, c.part);
    const CountResult read = files_.finishReadAt(opened.handle, c.offset, room, part);
    EXPECT_EQ(read.fault, HostFault::none);
    EXPECT_EQ(std::string(buffer, read.count), c.text);
  }
  EXPECT_EQ(files_.closeFile(opened.handle), HostFault::none);
}

TEST_F(HostFilesTest, CreatingNeverCutsAFileThatAppeared) {
  { std::ofstream("f") << "keep"; }
  // The file is already there with four bytes, as if another program had made it after a failed
  // open; createFile succeeds and must leave them alone.
  FileResult created = files_.createFile("f");
  ASSERT_EQ(created.fault, HostFault::none);
  files_.closeFile(created.handle);
  EXPECT_EQ(std::filesystem::file_size("f"), 4u);
}

}  // namespace
}  // namespace quorvalist
