// The texts of the numbered failures.
#pragma once

#include <string_view>

namespace quorvalist {

class MessageCatalogue {
 public:
  // The message of failure number n; "Unprintable error" for a number
  // without a message of its own.
  static std::string_view message(int n);
};

}  // namespace quorvalist
