#include "listing/line_template.hpp"

#include <array>
#include <cstdlib>
#include <string>

#include "core/run_error.hpp"

namespace quorvalist {

void LineTemplate::beginLine(std::string_view templateText, OutputTarget& target) {
  template_ = templateText;
  target_ = &target;
  next_ = 0;
  pending_ = FieldKind::none;
}

void LineTemplate::scan() {
  while (next_ < template_.size()) {
    const char c = template_[next_];
    if (c == '#') {
      std::size_t end = next_ + 1;
      separators_ = false;
      while (end < template_.size() && (template_[end] == '#' || template_[end] == ',')) {
        if (template_[end] == ',') separators_ = true;
        ++end;
      }
      pending_ = FieldKind::number;
      width_ = end - next_;
      next_ = end;
      return;
    }
    if (c == '\\') {
      std::size_t end = next_ + 1;
      while (end < template_.size() && template_[end] == ' ') ++end;
      if (end < template_.size() && template_[end] == '\\') {
        pending_ = FieldKind::text;
        width_ = end - next_ + 1;
        next_ = end + 1;
        return;
      }
      // A lone backslash is a literal; scanning goes on right after it.
    }
    target_->writeChar(c);
    ++next_;
  }
  pending_ = FieldKind::none;
}

void LineTemplate::findField() {
  if (pending_ != FieldKind::none) return;
  next_ = 0;
  scan();
  if (pending_ == FieldKind::none) throw RunError(5);
}

void LineTemplate::putNumber(std::int16_t value) {
  findField();
  if (pending_ != FieldKind::number) throw RunError(13);

  // Sign, then the digits grouped by three from the right: at most "-32,768".
  std::array<char, 8> text{};
  std::size_t start = text.size();
  int magnitude = std::abs(int{value});
  int digits = 0;
  do {
    if (separators_ && digits > 0 && digits % 3 == 0) text[--start] = ',';
    text[--start] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  } while (magnitude > 0);
  if (value < 0) text[--start] = '-';
  const std::size_t length = text.size() - start;

  // Right-aligned in the field; too long, it is marked with "%" and shown
  // whole, pushing the rest of the line right. Either way one write.
  if (length <= width_) {
    scratch_.assign(width_ - length, ' ');
  } else {
    scratch_.assign(1, '%');
  }
  scratch_.append(text.data() + start, length);
  target_->writeChars(scratch_);
  scan();
}

void LineTemplate::putText(std::string_view text) {
  findField();
  if (pending_ != FieldKind::text) throw RunError(13);
  std::string_view shown = text.substr(0, width_);
  if (!shown.empty()) target_->writeChars(shown);
  if (shown.size() < width_) {
    scratch_.assign(width_ - shown.size(), ' ');
    target_->writeChars(scratch_);
  }
  scan();
}

void LineTemplate::endLine() {
  target_->endLine();
  template_ = {};
  target_ = nullptr;
  pending_ = FieldKind::none;
}

void LineTemplate::writeEntry(std::string_view templateText, OutputTarget& target,
                              const ConferenceEntry& entry) {
  beginLine(templateText, target);
  putNumber(entry.number);
  putText(entry.description.text());
  putText(entry.network.text());
  endLine();
}

}  // namespace quorvalist
