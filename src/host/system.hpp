// The program's only door to the host: one narrow interface per concern.
// A unit takes the ones it uses; HostSystem implements them all on the real
// host, and the tests' fakes answer any call with any host fault.
#pragma once

#include "host/clock.hpp"
#include "host/files.hpp"
#include "host/host_fault.hpp"
#include "host/launcher.hpp"
#include "host/process.hpp"
#include "host/standard_streams.hpp"
#include "host/terminal_control.hpp"

namespace quorvalist {

// Every concern at once: what the start hands the console and the run.
class System : public virtual Files,
               public virtual StandardStreams,
               public virtual TerminalControl,
               public virtual Launcher,
               public virtual Clock,
               public virtual Process {
 public:
  virtual ~System() = default;
};

}  // namespace quorvalist
