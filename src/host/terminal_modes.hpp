// The modes of the terminal on the standard output: held while the program
// draws, given back to the user on every way out. The words, here and in
// the hosts: the terminal is held from holdTerminal to releaseTerminal;
// within the hold it is given back (the user's modes and the give-back
// bytes) by every stop and every end, and taken again (the program's modes
// and the take-again bytes) when the program goes on.
#pragma once

#include <string_view>

namespace quorvalist {

class TerminalModes {
 public:
  // The terminal on the standard output becomes the program's: the user's
  // modes are saved and echo is held off, so that keys typed while the
  // program draws never show. From now on until releaseTerminal, every
  // signal that ends the program first gives the terminal back (the user's
  // modes, then `giveBack` written to it), and so does a stop (Ctrl+Z),
  // after which continuing takes it again (the program's modes, then
  // `takeAgain`) and counts as a disturbance. The bytes must outlive the program. Nothing
  // happens when the standard output is no terminal, nor on a host whose
  // console has no modes to hold.
  virtual void holdTerminal(std::string_view giveBack, std::string_view takeAgain) = 0;
  // The hold ends: the user's modes back, and the signals no longer touch
  // the terminal.
  virtual void releaseTerminal() = 0;
  // True once for each time since the last call that the program was
  // continued after a stop or the terminal was resized: what the terminal
  // shows may then differ from what was drawn.
  virtual bool terminalDisturbed() = 0;

 protected:
  ~TerminalModes() = default;
};

}  // namespace quorvalist
