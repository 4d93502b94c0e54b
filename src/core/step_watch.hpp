// What a step that may wait shows first: the screen as the run stands.
#pragma once

namespace quorvalist {

class StepWatch {
 public:
  // Before the step, and again while it waits: the frame due is drawn, with
  // everything listed so far.
  virtual void beforeStep() = 0;

 protected:
  ~StepWatch() = default;
};

}  // namespace quorvalist
