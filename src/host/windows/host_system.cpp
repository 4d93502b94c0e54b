// HostSystem, every interface at once, over the host's parts: one set of
// them for the whole process, as the host's own state is.
#include "host/host_system.hpp"

#include <optional>

#include "host/windows/host_parts.hpp"

namespace quorvalist {

namespace {

// Members are destroyed last to first: the clock goes first and joins its ticker thread, while the
// process part, which clears the arithmetic trap, goes last. modes must stand before the three
// parts built from it. process is optional because it needs argc and argv, which are not at hand
// when the set is built.
struct Parts {
  std::optional<HostProcess> process;
  HostFiles files;
  HostStreams streams;
  HostTerminalModes modes;
  HostTerminalCapabilities capabilities{modes};
  HostKeyboard keyboard{modes};
  HostLauncher launcher{modes};
  HostClock clock;
};

// Built at the first call and kept until the program exits, so all HostSystem objects share the
// same parts.
Parts& parts() {
  static Parts made;
  return made;
}

}  // namespace

HostSystem::HostSystem(int argc, char** argv) {
  // A second HostSystem ends the earlier process part here, and its arithmetic trap with it, so
  // trapArithmetic must be called again; the other parts keep their state, such as a running
  // ticker.
  parts().process.reset();
  parts().process.emplace(argc, argv);
  tail_ = parts().process->commandTail();
}

std::uint16_t HostSystem::codeSegment() { return parts().process->codeSegment(); }
std::string HostSystem::commandTail() { return tail_; }
void HostSystem::trapArithmetic() { parts().process->trapArithmetic(); }

FileResult HostSystem::openFile(const char* name, Access access) { return parts().files.openFile(name, access); }
FileResult HostSystem::createFile(const char* name) { return parts().files.createFile(name); }
// A short count without a fault means the end of the file: 20 bytes asked for at offset 90 of a
// 100-byte file give a count of 10 and HostFault::none.
CountResult HostSystem::readAt(int handle, std::int64_t offset, std::span<char> buffer) {
  return parts().files.readAt(handle, offset, buffer);
}
bool HostSystem::lockedAgainstReading(int handle, std::int64_t offset, std::size_t size) {
  return parts().files.lockedAgainstReading(handle, offset, size);
}
CountResult HostSystem::write(int handle, std::span<const char> bytes) { return parts().files.write(handle, bytes); }
bool HostSystem::writableWithin(int handle, int milliseconds) {
  return parts().files.writableWithin(handle, milliseconds);
}
// Cutting a disk file leaves its file pointer at 0, so a write that follows directly starts at the
// beginning.
HostFault HostSystem::truncate(int handle) { return parts().files.truncate(handle); }
HostFault HostSystem::closeFile(int handle) { return parts().files.closeFile(handle); }
bool HostSystem::sameFile(int handle, int other) { return parts().files.sameFile(handle, other); }

void HostSystem::writeOutput(std::string_view bytes) { parts().streams.writeOutput(bytes); }
void HostSystem::writeError(std::string_view bytes) { parts().streams.writeError(bytes); }
bool HostSystem::errorIsOutput() { return parts().streams.errorIsOutput(); }

bool HostSystem::inputIsTerminal() { return parts().capabilities.inputIsTerminal(); }
bool HostSystem::outputIsTerminal() { return parts().capabilities.outputIsTerminal(); }
TerminalSize HostSystem::terminalSize() { return parts().capabilities.terminalSize(); }
TerminalTraits HostSystem::terminalTraits() { return parts().capabilities.terminalTraits(); }
std::string HostSystem::inTerminalCharacterSet(char32_t codePoint) {
  return parts().capabilities.inTerminalCharacterSet(codePoint);
}
std::optional<int> HostSystem::cursorColumnAfter(std::string_view drawn) {
  return parts().capabilities.cursorColumnAfter(drawn);
}

void HostSystem::takeTerminal(std::string_view giveBack, std::string_view takeAgain) {
  parts().modes.takeTerminal(giveBack, takeAgain);
}
void HostSystem::giveTerminal() { parts().modes.giveTerminal(); }
bool HostSystem::terminalDisturbed() { return parts().modes.terminalDisturbed(); }

void HostSystem::awaitKey(int milliseconds, WaitingScreen& screen) { parts().keyboard.awaitKey(milliseconds, screen); }

// The launcher is shared, so a call through any HostSystem object ends the array handed out
// before.
const char* const* HostSystem::environment() { return parts().launcher.environment(); }
std::string HostSystem::defaultInterpreter() { return parts().launcher.defaultInterpreter(); }
Launched HostSystem::runProgram(const std::string& path, const std::vector<std::string>& arguments,
                                WaitingScreen* screen) {
  return parts().launcher.runProgram(path, arguments, screen);
}

// The flag starts out set, so the first look is due at once, and looks stay due until frameShown
// clears it.
bool HostSystem::frameDue() { return parts().clock.frameDue(); }
void HostSystem::frameShown() { parts().clock.frameShown(); }

}  // namespace quorvalist
