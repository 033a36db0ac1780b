#include "serial/error_marks.h"

#include <gtest/gtest.h>

#include <string>

namespace mapsheet::serial {
namespace {

// Decodes `stream` fed in pieces of `piece` bytes (one decoder throughout) and writes each
// character, a marked one as [c].
std::string decode(const std::string& stream, std::size_t piece) {
  ErrorMarkDecoder decoder;
  std::string shown;
  for (std::size_t at = 0; at < stream.size(); at += piece)
    for (std::size_t i = at; i < std::min(stream.size(), at + piece); ++i) {
      DecodedChars decoded = decoder.take(static_cast<unsigned char>(stream[i]));
      for (std::size_t k = 0; k < decoded.count; ++k) {
        const ReceivedChar& c = decoded.chars[k];
        // Appended piece by piece: GCC 12 at -O3 flags a concatenated temporary with -Wrestrict.
        if (c.marked) shown += '[';
        shown += c.c;
        if (c.marked) shown += ']';
      }
    }
  return shown;
}

TEST(error_mark_decoder, turns_the_marked_stream_back_into_characters) {
  using namespace std::string_literals;
  struct Case {
    std::string stream;
    std::string shown;
  };
  const Case cases[] = {
      {"AB\r", "AB\r"},
      {"A\xff\xff" "B", "A\xff" "B"},            // a received 0377
      {"A\xff\0C" "D"s, "A[C]D"},                // C came with a framing or parity error
      {"\xff\0\0" "X"s, "["s + '\0' + "]X"},     // a break
      {"\xff\xff\xff\0Z"s, "\xff[Z]"},           // a 0377, then a marked Z
      {"\xff" "Q", "\xff" "Q"},                  // not produced by the driver: both kept
      {"\xff\0\xff"s, "[\xff]"},                 // a 0377 received with an error
  };
  for (const Case& c : cases)
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, c.stream.size()})
      EXPECT_EQ(decode(c.stream, piece), c.shown) << "piece " << piece;
}

}  // namespace
}  // namespace mapsheet::serial
