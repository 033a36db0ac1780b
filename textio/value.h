#pragma once
// The four value kinds that every typed answer, field and item has.

#include <cstdint>
#include <string>
#include <variant>

namespace mapsheet::textio {

enum class ValueKind { integer, single, double_, text };

// integer: 16-bit signed; single: 24-bit mantissa (float); double: 53-bit mantissa; text: bytes.
using Value = std::variant<std::int16_t, float, double, std::string>;

}  // namespace mapsheet::textio
