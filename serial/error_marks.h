#pragma once
// Reads the terminal driver's error marking (PARMRK): a character received with a framing or
// parity error arrives as 0377 0 c, a break as 0377 0 0, and a received 0377 as 0377 0377.

#include <array>
#include <cstddef>

namespace mapsheet::serial {

struct ReceivedChar {
  char c;
  bool marked;  // the driver marked it as received with an error
};

// The characters that one byte completes: none while a mark sequence is open, at most two.
struct DecodedChars {
  std::size_t count = 0;
  std::array<ReceivedChar, 2> chars{};
};

// Decodes the marked stream one byte at a time; a sequence may be split across reads.
class ErrorMarkDecoder {
 public:
  DecodedChars take(unsigned char byte);

 private:
  enum class State { plain, mark, mark_zero };
  State state_ = State::plain;
};

}  // namespace mapsheet::serial
