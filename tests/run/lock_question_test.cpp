// The lock questions of the run: one per record while nothing is locked,
// one per field around a lock found, and a refusal at the locked field's
// own step whenever the lock was taken.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "run/listing_run.hpp"
#include "support/board.hpp"
#include "support/fake_host.hpp"
#include "support/fake_run.hpp"

namespace quorvalist {
namespace {

using testing::CallKind;
using testing::FakeHost;
using testing::fileLine;
using testing::record;

constexpr std::int64_t description = 20;  // the fields' offsets in a record
constexpr std::int64_t network = 61;
constexpr std::size_t field = 41;
constexpr std::size_t recordAndNext = 338;  // a description through the next network

struct Outcome {
  int status = 0;
  std::string report;  // the failure report's line, if any
};

Outcome runOn(FakeHost& host) {
  Outcome run;
  run.status = testing::runListing(host, CommandLine(""));
  const std::size_t at = host.streams.output.find("QUORVALS");
  if (at != std::string::npos) {
    const std::size_t from = host.streams.output.rfind("\r\n", at) + 2;
    run.report = host.streams.output.substr(from, host.streams.output.find("\r\n", at) - from);
  }
  return run;
}

// What the run asked of mconf.dat: "Q offset size" for a lock question,
// "R offset" for a read.
std::vector<std::string> traceOf(const FakeHost& host) {
  std::vector<std::string> trace;
  for (const auto& call : host.files.calls) {
    if (call.name != "mconf.dat") continue;
    if (call.kind == CallKind::lockQuestion) {
      trace.push_back("Q " + std::to_string(call.offset) + " " + std::to_string(call.size));
    } else if (call.kind == CallKind::readAt) {
      trace.push_back("R " + std::to_string(call.offset));
    }
  }
  return trace;
}

std::string threeConferences() {
  return record("one", "a") + record("two", "b") + record("three", "c") + record("", "never");
}

std::string threeLines(int count) {
  const std::string lines[] = {fileLine("    1", "one", "a"), fileLine("    2", "two", "b"),
                               fileLine("    3", "three", "c")};
  std::string listing;
  for (int i = 0; i < count; ++i) listing += lines[i];
  return listing;
}

TEST(LockQuestions, OnePerRecordAfterTheFirstRecordsOwn) {
  FakeHost host;
  host.files.files["mconf.dat"] = threeConferences();
  const Outcome run = runOn(host);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(host.files.files["conflist.txt"], threeLines(3));
  const std::vector<std::string> expected = {
      "Q 20 41",  "R 20",  "Q 61 41", "R 61",  "Q 20 338",  // record 0, then it and record 1
      "R 276",    "R 317", "Q 276 338",                     // record 1, then it and record 2
      "R 532",    "R 573", "Q 532 338",                     // record 2, then it and the end
      "R 788",    "Q 788 41",  // the end's description, read without a question of its own
  };
  EXPECT_EQ(traceOf(host), expected);

  // A longer board: still one question per record.
  FakeHost longer;
  for (int i = 0; i < 100; ++i) longer.files.files["mconf.dat"] += record("c", "n");
  runOn(longer);
  EXPECT_EQ(longer.files.count(CallKind::readAt, "mconf.dat"), 201);
  EXPECT_EQ(longer.files.count(CallKind::lockQuestion, "mconf.dat"), 2 + 100 + 1);
  // Every read is covered by a question asked before it.
  const auto& calls = longer.files.calls;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].kind != CallKind::readAt) continue;
    bool covered = false;
    for (std::size_t j = 0; j < i; ++j) {
      covered = covered || (calls[j].kind == CallKind::lockQuestion && calls[j].offset <= calls[i].offset &&
                            calls[i].offset + std::int64_t{field} <=
                                calls[j].offset + static_cast<std::int64_t>(calls[j].size));
    }
    EXPECT_TRUE(covered) << "read at " << calls[i].offset;
  }
}

TEST(LockQuestions, ALockFoundAsksEachFieldOfThatRecordAndTheNext) {
  // A lock over bytes the run never reads: the one question finds it, the
  // fields' own questions do not, and nothing is refused.
  FakeHost host;
  host.files.files["mconf.dat"] = threeConferences();
  host.files.lockFrom("mconf.dat", 256, 20);
  const Outcome run = runOn(host);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(host.files.files["conflist.txt"], threeLines(3));
  const std::vector<std::string> expected = {
      "Q 20 41",   "R 20",      "Q 61 41",  "R 61",
      "Q 20 338",  "Q 20 41",   "Q 61 41",              // found: record 0's fields, one by one
      "Q 276 41",  "R 276",     "Q 317 41", "R 317",    // record 1, a question before each read
      "Q 276 338",                                      // the pattern again
      "R 532",     "R 573",     "Q 532 338", "R 788",   "Q 788 41",
  };
  EXPECT_EQ(traceOf(host), expected);
}

TEST(LockQuestions, ALockTakenBeforeAnyCallIsRefusedAtItsFieldsStep) {
  // Each locked region, taken before each call on mconf.dat in turn: a
  // field is refused at its own step, with the lines before its record
  // listed, whenever a question covering it is still to come.
  const std::vector<std::string> unlocked = {"Q 20 41",  "R 20",  "Q 61 41",   "R 61",  "Q 20 338",
                                             "R 276",    "R 317", "Q 276 338", "R 532", "R 573",
                                             "Q 532 338", "R 788", "Q 788 41"};
  const struct {
    const char* what;
    std::int64_t offset;
    std::size_t size;
    int record;        // the record whose field it is
    const char* step;  // the refusal's step; nullptr: never refused
  } regions[] = {
      {"record 0's description", description, field, 0, "0063"},
      {"record 0's network", network, field, 0, "0081"},
      {"record 1's description", 256 + description, field, 1, "0063"},
      {"a byte of record 1's network", 256 + network + 40, 1, 1, "0081"},
      {"record 2's description", 512 + description, field, 2, "0063"},
      {"record 2's network", 512 + network, field, 2, "0081"},
      {"the end's description", 768 + description, field, 3, "0063"},
      {"the end's network", 768 + network, field, 3, nullptr},
      {"record 1's first bytes", 256, 20, 1, nullptr},
      {"record 1's last bytes", 256 + network + field, 256 - network - field, 1, nullptr},
  };
  for (const auto& region : regions) {
    for (int nth = 1; nth <= static_cast<int>(unlocked.size()) + 1; ++nth) {
      SCOPED_TRACE(::testing::Message() << region.what << ", taken before call " << nth);
      bool seen = false;  // a question at or after the lock covers the region
      for (int i = nth - 1; i < static_cast<int>(unlocked.size()); ++i) {
        std::istringstream call(unlocked[static_cast<std::size_t>(i)]);
        char kind = 0;
        std::int64_t offset = 0;
        std::size_t size = 0;
        call >> kind >> offset >> size;
        if (kind == 'Q') {
          seen = seen || (offset < region.offset + static_cast<std::int64_t>(region.size) &&
                          region.offset < offset + static_cast<std::int64_t>(size));
        }
      }
      const bool refused = region.step != nullptr && seen;
      FakeHost host;
      host.files.files["mconf.dat"] = threeConferences();
      host.files.lockFrom("mconf.dat", region.offset, region.size, nth);
      const Outcome run = runOn(host);
      EXPECT_EQ(run.status, refused ? 70 : 0);
      EXPECT_EQ(run.report, refused ? "Permission denied in module QUORVALS at address 1A2B:" +
                                          std::string(region.step)
                                    : "");
      EXPECT_EQ(host.files.files["conflist.txt"], threeLines(refused ? region.record : 3));
      EXPECT_EQ(host.files.openHandles(), 0u);
    }
  }
}

TEST(LockQuestions, AFieldWithoutNulIsAskedAboutBeforeItsFault) {
  // A lock held while a field was read, on a record that fails before its
  // check, is refused at the locked field's step rather than as 5.
  const struct {
    std::string third;
    std::int64_t locked;
    const char* report;
  } cases[] = {
      {record(std::string(41, 'D'), "net"), 512 + description,
       "Permission denied in module QUORVALS at address 1A2B:0063"},
      {record("desc", std::string(41, 'N')), 512 + description,
       "Permission denied in module QUORVALS at address 1A2B:0063"},
      {record("desc", std::string(41, 'N')), 512 + network,
       "Permission denied in module QUORVALS at address 1A2B:0081"},
      {record("desc", std::string(41, 'N')), 512 + 200,
       "Illegal function call in module QUORVALS at address 1A2B:008E"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    FakeHost host;
    host.files.files["mconf.dat"] = record("one", "a") + record("two", "b") + c.third;
    // Taken after record 1's check asked about record 2's fields.
    host.files.lockFrom("mconf.dat", c.locked, 1, 9);
    const Outcome run = runOn(host);
    EXPECT_EQ(run.report, c.report);
    EXPECT_EQ(host.files.files["conflist.txt"], fileLine("    1", "one", "a") + fileLine("    2", "two", "b"));
  }
}

TEST(LockQuestions, AHostWhoseReadIsRefusedAsksNothingMore) {
  // As on Windows: no lock question finds anything, the read itself is
  // refused, at its own step.
  FakeHost host;
  host.files.files["mconf.dat"] = threeConferences();
  host.files.failCall(CallKind::readAt, "mconf.dat", 4, HostFault::sharingConflict);  // record 1's network
  const Outcome run = runOn(host);
  EXPECT_EQ(run.status, 70);
  EXPECT_EQ(run.report, "Permission denied in module QUORVALS at address 1A2B:0081");
  EXPECT_EQ(host.files.files["conflist.txt"], threeLines(1));
}

}  // namespace
}  // namespace quorvalist
