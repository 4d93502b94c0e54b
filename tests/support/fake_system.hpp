// An in-memory System that records every call and can answer any of them
// with a chosen host fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/system.hpp"

namespace quorvalist::testing {

enum class CallKind { open, create, readAt, write, truncate, close };

struct Call {
  CallKind kind;
  std::string name;          // the file the call concerns
  std::int64_t offset = 0;   // readAt
  std::size_t size = 0;      // readAt, write: bytes asked for
};

class FakeSystem final : public System {
 public:
  std::map<std::string, std::string> files;
  std::vector<Call> calls;
  std::string output;
  // Bytes the disk still takes; writes past it are short.
  std::optional<std::size_t> diskSpace;
  std::uint16_t segment = 0x1A2B;
  bool inputTerminal = false;
  bool outputTerminal = false;
  TerminalSize size;
  std::int64_t clock = 0;
  std::string_view giveBackBytes;  // what takeTerminal was given
  std::string_view takeBytes;
  bool disturbed = false;          // terminalDisturbed answers it once
  std::string errors;              // the standard error
  bool errorSameAsOutput = false;
  int keysAwaited = 0;
  std::string tail;
  std::vector<std::string> environmentEntries;
  std::vector<const char*> environmentPointers;
  std::vector<std::string> launches;
  Launch launch = Launch::ended;
  // What a launched command writes onto the screen it is given.
  std::string commandWrites;
  bool echoHeld = false;

  // Answers `fault` to the nth (counted from 1) call of `kind` on `name`.
  void failCall(CallKind kind, const std::string& name, int nth, HostFault fault);
  // Calls of `kind` on `name` so far.
  int count(CallKind kind, const std::string& name) const;
  // Handles still open.
  std::size_t openHandles() const { return handles_.size(); }

  FileResult openFile(const char* name, Access access) override;
  FileResult createFile(const char* name) override;
  CountResult readAt(int handle, std::int64_t offset, std::span<char> buffer) override;
  CountResult write(int handle, std::span<const char> bytes) override;
  HostFault truncate(int handle) override;
  HostFault closeFile(int handle) override;
  void writeOutput(std::string_view bytes) override { output.append(bytes); }
  void writeError(std::string_view bytes) override { errors.append(bytes); }
  bool errorIsOutput() override { return errorSameAsOutput; }
  std::uint16_t codeSegment() override { return segment; }
  // The ANSI terminal on the fake output, whatever the real host draws with.
  bool inputIsTerminal() override { return inputTerminal; }
  bool outputIsTerminal() override { return outputTerminal; }
  TerminalSize terminalSize() override { return size; }
  std::int64_t milliseconds() override { return clock; }
  void trapArithmetic() override {}
  std::string commandTail() override { return tail; }
  const char* const* environment() override {
    environmentPointers.clear();
    for (const std::string& entry : environmentEntries) environmentPointers.push_back(entry.c_str());
    environmentPointers.push_back(nullptr);
    return environmentPointers.data();
  }
  std::string defaultInterpreter() override { return "/opt/quorvalist/command"; }
  // Records the launch ("<run PATH [ARGUMENT]...>", "on a screen" when it
  // gets one) and writes commandWrites onto the screen.
  Launch runProgram(const std::string& path, const std::vector<std::string>& arguments,
                    WaitingScreen* screen) override {
    std::string line = "<run " + path;
    for (const std::string& argument : arguments) line += " [" + argument + "]";
    if (screen != nullptr) line += " on a screen";
    output += line + ">";
    launches.push_back(line);
    if (screen != nullptr && launch == Launch::ended) screen->commandOutput(commandWrites);
    return launch;
  }
  void takeTerminal(std::string_view giveBack, std::string_view take) override {
    giveBackBytes = giveBack;
    takeBytes = take;
    echoHeld = outputTerminal;
  }
  void giveTerminal() override { echoHeld = false; }
  bool terminalDisturbed() override { return std::exchange(disturbed, false); }
  void awaitKey(int, WaitingScreen&) override {
    output.append("<key>");
    ++keysAwaited;
  }

 private:
  struct Handle {
    std::string name;
    std::size_t offset = 0;
  };
  struct Failure {
    CallKind kind;
    std::string name;
    int nth;
    HostFault fault;
  };

  HostFault record(Call call);
  void checkOpen(int handle, const char* what) const;

  std::map<int, Handle> handles_;
  std::vector<Failure> failures_;
  int nextHandle_ = 5;
};

}  // namespace quorvalist::testing
