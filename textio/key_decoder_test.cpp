/*
 * Feeds decode_key from strings instead of a keyboard and checks the keys that come out. bytes_of
 * turns a string into a byte source whose position belongs to the caller, and decode_all calls
 * decode_key on it until the input ends, collecting the kinds.
 */
#include "textio/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mapsheet::textio {
namespace {

// Bytes as a terminal sent them; when they run out, a wait with a limit times out and a wait
// without one sees the end of input.
ByteSource bytes_of(const std::string& bytes, std::size_t& at) {
  // Both captures are references, so the string and the position must outlive the source.
  return [&bytes, &at](int timeout_ms) {
    if (at < bytes.size()) return ByteRead{ByteRead::Status::byte, static_cast<unsigned char>(bytes[at++])};
    return ByteRead{timeout_ms < 0 ? ByteRead::Status::end : ByteRead::Status::timeout, 0};
  };
}

std::vector<KeyKind> decode_all(const std::string& bytes) {
  std::size_t at = 0;
  ByteSource source = bytes_of(bytes, at);
  // One decoder serves the whole string, because a byte held in pending must reach the next call:
  // in "\x1bx" the x is read while looking for a sequence and returned as the second key.
  KeyDecoder decoder;
  std::vector<KeyKind> keys;
  for (;;) {
    Key key = decode_key(decoder, source);
    // Only the first read of a key waits without limit, so a sequence cut short yields its own key
    // before the end is seen.
    if (key.kind == KeyKind::end_of_input) return keys;
    keys.push_back(key.kind);
  }
}

struct SequenceCase {
  const char* name;
  std::string bytes;
  std::vector<KeyKind> keys;
};

using K = KeyKind;

TEST(decode_key, knows_the_editing_keys_of_common_terminals) {
  // In "1;5" the modifier less 1 is 4, which has the Ctrl bit; in "1;2" it is 1, so shift-end
  // stays a plain End. After "\x1b[[" one more byte is swallowed, which leaves just the final "a"
  // as a character.
  const std::vector<SequenceCase> cases = {
      {"enter as CR or LF", "\r\n", {K::enter, K::enter}},
      {"backspace as DEL or BS", "\x7f\x08", {K::backspace, K::backspace}},
      {"tab and ctrl-c", "\t\x03", {K::tab, K::break_key}},
      {"xterm arrows", "\x1b[D\x1b[C\x1b[A\x1b[B", {K::left, K::right, K::other, K::other}},
      {"application-mode arrows", "\x1bOD\x1bOC", {K::left, K::right}},
      {"xterm end and ctrl-end", "\x1b[F\x1bOF\x1b[1;5F", {K::end, K::end, K::ctrl_end}},
      {"vt220 ins del end", "\x1b[2~\x1b[3~\x1b[4~", {K::ins, K::del, K::end}},
      {"rxvt end and ctrl-end", "\x1b[8~\x1b[8^\x1b[4;5~", {K::end, K::ctrl_end, K::ctrl_end}},
      {"home keys are refused", "\x1b[H\x1b[1~\x1b[7~\x1b[1;5H", {K::other, K::other, K::other, K::other}},
      {"ctrl-arrows are refused", "\x1b[1;5D\x1b[1;5C", {K::other, K::other}},
      {"shift-end is end", "\x1b[1;2F", {K::end}},
      {"linux console F1 then a", "\x1b[[Aa", {K::other, K::character}},
      {"function keys", "\x1bOP\x1b[15~", {K::other, K::other}},
      {"lone esc", "\x1b", {K::esc}},
      {"esc then a typed letter", "\x1bx", {K::esc, K::character}},
      {"sequence cut short", "\x1b[1;", {K::other}},
      {"control keys", "\x01\x04\x1a", {K::other, K::other, K::other}},
      {"utf-8 letter is one refused key", "\xc3\xa9z", {K::other, K::character}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_all(c.bytes), c.keys) << c.name;
}

TEST(decode_key, gives_the_character_and_its_code) {
  // Each call takes up where the last one stopped, so the expectations must keep this order. Esc
  // comes last, so the wait after it times out and it counts as a lone key.
  std::string bytes = "A~\x1b";
  std::size_t at = 0;
  ByteSource source = bytes_of(bytes, at);
  KeyDecoder decoder;
  Key a = decode_key(decoder, source);
  EXPECT_EQ(a.ch, 'A');
  EXPECT_EQ(key_code(a), 65);
  EXPECT_EQ(key_code(decode_key(decoder, source)), 126);
  EXPECT_EQ(key_code(decode_key(decoder, source)), 27);
  EXPECT_EQ(key_code(Key{K::left}), 0);
}

}  // namespace
}  // namespace mapsheet::textio
