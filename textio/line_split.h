#pragma once
// Splitting a typed line into the values a prompt asked for: numbers by the number rules, texts
// plain or in double quotes, separated by commas, the line ending after the last value.

#include <span>
#include <string_view>
#include <vector>

#include "textio/value.h"

namespace mapsheet::textio {

struct LineSplit {
  enum class Status {
    fits,      // one value per kind, in `values`
    mismatch,  // too few or too many values, or a character where a comma or the end belongs
    overflow,  // a number beyond the range of its kind
  };
  Status status = Status::mismatch;
  std::vector<Value> values;  // empty unless the line fits
};

// Splits `line` into one value per kind. Never raises: every failure is a status.
LineSplit split_typed_line(std::string_view line, std::span<const ValueKind> kinds);

}  // namespace mapsheet::textio
