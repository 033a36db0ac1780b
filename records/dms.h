#pragma once
// The degrees-minutes-seconds convention of the whole system: splitting decimal degrees into the
// fields of a record (truncated, never rounded) and summing fields back into decimal degrees.

#include <cstdint>

namespace mapsheet::records {

// Decimal degrees split into whole degrees, whole minutes and seconds.
struct DmsParts {
  std::int16_t degrees = 0;
  std::int16_t minutes = 0;
  double seconds = 0;
};

// Splits decimal degrees (any sign; each part keeps the sign of the value) by truncation, with a
// carry of 60 seconds into the minutes and of 60 minutes into the degrees. Whole degrees beyond
// -32768..32767, an infinity or a NaN raise 6 "Overflow" (textio::truncate_to_integer).
DmsParts split_dms(double decimal_degrees);

// The carries of split_dms on raw parts: seconds of 60 or more give one more minute (60 seconds
// less), then minutes of 60 or more one more degree (60 minutes less). Raises 6 when the degrees
// leave the 16-bit range.
DmsParts carry_dms(DmsParts raw);

// The whole seconds and thousandths of seconds, both truncated toward zero (never rounded).
struct SecondsFields {
  std::int16_t whole = 0;
  std::int16_t thousandths = 0;
};

// The two seconds fields of `seconds` (59.9996 gives 59 and 999). Seconds beyond the 16-bit range,
// infinite or NaN raise 6.
SecondsFields seconds_fields(double seconds);

// (minutes / 60 + seconds / 3600) + degrees, in that order, in double precision: the one way every
// reader of a position sums its fields (another order gives another double for many inputs).
// Each part keeps its own sign; never fails. Inline: every position read sums two.
inline double dms_to_degrees(double degrees, double minutes, double seconds) {
  constexpr double minutes_per_degree = 60;
  constexpr double seconds_per_degree = 3600;
  return (minutes / minutes_per_degree + seconds / seconds_per_degree) + degrees;
}

}  // namespace mapsheet::records
