#include "serial/error_marks.h"

namespace mapsheet::serial {
namespace {

constexpr unsigned char mark_byte = 0377;

DecodedChars chars_of(std::initializer_list<ReceivedChar> chars) {
  DecodedChars decoded;
  for (ReceivedChar c : chars) decoded.chars[decoded.count++] = c;
  return decoded;
}

}  // namespace

DecodedChars ErrorMarkDecoder::take(unsigned char byte) {
  const ReceivedChar plain_mark{static_cast<char>(mark_byte), false};
  switch (state_) {
    case State::plain:
      if (byte == mark_byte) {
        state_ = State::mark;
        return {};
      }
      return chars_of({{static_cast<char>(byte), false}});
    case State::mark:
      if (byte == 0) {
        state_ = State::mark_zero;
        return {};
      }
      state_ = State::plain;
      if (byte == mark_byte) return chars_of({plain_mark});
      // The driver sends nothing else after 0377; should it, both bytes are kept, not lost.
      return chars_of({plain_mark, {static_cast<char>(byte), false}});
    case State::mark_zero:
      state_ = State::plain;
      return chars_of({{static_cast<char>(byte), true}});
  }
  return {};
}

}  // namespace mapsheet::serial
