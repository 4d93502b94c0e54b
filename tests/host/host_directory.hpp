// A scratch directory of its own for each host test, entered for the test,
// and the host's files there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "host/host_parts.hpp"

namespace quorvalist {

class HostDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests run in parallel processes, and a random_device may give each the
    // same first number: the name is the first one that no other test made.
    const auto first = std::random_device{}();
    for (unsigned tried = 0; tried < 1000; ++tried) {
      directory_ = std::filesystem::temp_directory_path() /
                   ("quorvalist-host-" + std::to_string(first + tried));
      if (std::filesystem::create_directory(directory_)) break;
      directory_.clear();
    }
    ASSERT_FALSE(directory_.empty());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(directory_);
  }
  void TearDown() override {
    if (previous_.empty()) return;
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(directory_);
  }

  std::filesystem::path directory_, previous_;
};

class HostFilesTest : public HostDirectoryTest {
 protected:
  HostStreams streams_;
  HostFiles files_{streams_};
};

}  // namespace quorvalist
