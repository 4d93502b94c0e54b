// A failure of the run, numbered or the system's.
#include "core/run_error.hpp"

#include <utility>

#include "core/message_catalogue.hpp"

namespace quorvalist {

RunError::RunError(std::uint8_t number)
    : RunError(number, std::string(MessageCatalogue::message(number))) {}

RunError::RunError(std::uint8_t number, std::string message)
    : number_(number), message_(std::move(message)) {}

RunError RunError::systemFailure(std::string message) { return RunError(0, std::move(message)); }

}  // namespace quorvalist
