#include "records/dms.h"

#include "textio/integer_conversion.h"

namespace mapsheet::records {
namespace {

using textio::truncate_to_integer;

constexpr double minutes_per_degree = 60;
constexpr double seconds_per_minute = 60;
constexpr double thousandths_per_second = 1000;

}  // namespace

DmsParts split_dms(double decimal_degrees) {
  DmsParts parts;
  parts.degrees = truncate_to_integer(decimal_degrees);
  double fraction = decimal_degrees - parts.degrees;
  parts.minutes = truncate_to_integer(fraction * minutes_per_degree);
  fraction = fraction * minutes_per_degree - parts.minutes;
  parts.seconds = fraction * seconds_per_minute;
  return carry_dms(parts);
}

DmsParts carry_dms(DmsParts parts) {
  // A guard for products that round up to a whole 60 although their fraction was below one.
  if (parts.seconds >= seconds_per_minute) {
    parts.minutes = static_cast<std::int16_t>(parts.minutes + 1);
    parts.seconds = parts.seconds - seconds_per_minute;
  }
  if (parts.minutes >= minutes_per_degree) {
    parts.degrees = truncate_to_integer(static_cast<double>(parts.degrees) + 1);
    parts.minutes = static_cast<std::int16_t>(parts.minutes - minutes_per_degree);
  }
  return parts;
}

SecondsFields seconds_fields(double seconds) {
  SecondsFields fields;
  fields.whole = truncate_to_integer(seconds);
  // Truncated, never rounded: 59.9996 seconds stay 59.999 and do not become the next minute.
  fields.thousandths = truncate_to_integer(seconds * thousandths_per_second - fields.whole * thousandths_per_second);
  return fields;
}

}  // namespace mapsheet::records
