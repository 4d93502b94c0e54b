// A file of the run that the failure report closes when it is still open.
#pragma once

namespace quorvalist {

class OpenFile {
 public:
  virtual bool isOpen() const = 0;
  // Closes the file as the normal end of the run does. The file is closed
  // afterwards even when this throws a RunError.
  virtual void close() = 0;

 protected:
  ~OpenFile() = default;
};

}  // namespace quorvalist
