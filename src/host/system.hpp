// Every host interface at once, which HostSystem implements while the host's
// parts are still one class. Nothing but HostSystem derives from it.
#pragma once

#include "host/clock.hpp"
#include "host/files.hpp"
#include "host/host_fault.hpp"
#include "host/keyboard.hpp"
#include "host/launcher.hpp"
#include "host/process.hpp"
#include "host/standard_streams.hpp"
#include "host/terminal_capabilities.hpp"
#include "host/terminal_modes.hpp"

namespace quorvalist {

class System : public virtual Files,
               public virtual StandardStreams,
               public virtual TerminalCapabilities,
               public virtual TerminalModes,
               public virtual Keyboard,
               public virtual Launcher,
               public virtual Clock,
               public virtual Process {
 public:
  virtual ~System() = default;
};

}  // namespace quorvalist
