// One failure of the run. Thrown where a step fails; caught by the listing
// run alone, which hands it to the failure report (and by the report itself,
// for a file that fails again as it is closed).
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace quorvalist {

class RunError : public std::exception {
 public:
  // A numbered failure, 1 to 255; its message comes from the MessageCatalogue.
  explicit RunError(std::uint8_t number);
  // A failure of the system the run stands on, carrying its own message.
  static RunError systemFailure(std::string message);

  bool isSystemFailure() const { return number_ == 0; }
  // The failure's number; 0 for a system failure.
  int number() const { return number_; }
  std::string_view message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  RunError(std::uint8_t number, std::string message);

  std::uint8_t number_;
  std::string message_;
};

}  // namespace quorvalist
