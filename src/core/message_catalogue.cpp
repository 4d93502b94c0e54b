// The message of every failure number.
#include "core/message_catalogue.hpp"

namespace quorvalist {

// Each text is a string literal, so the returned view stays valid for the whole run; RunError's
// numbered constructor copies it into a string of its own.
std::string_view MessageCatalogue::message(int n) {
  switch (n) {
    case 5: return "Illegal function call";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 11: return "Division by zero";
    case 13: return "Type mismatch";
    case 25: return "Device fault";
    case 57: return "Device I/O error";
    case 61: return "Disk full";
    case 63: return "Bad record number";
    case 67: return "Too many files";
    case 68: return "Device unavailable";
    case 70: return "Permission denied";
    case 71: return "Disk not ready";
    case 72: return "Disk-media error";
    case 73: return "Advanced feature unavailable";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    // Gaps between the cases land here too, such as 62, and so do 0 and negatives, so the view is
    // never empty.
    default: return "Unprintable error";
  }
}

}  // namespace quorvalist
