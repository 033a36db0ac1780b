#pragma once
// Keys from the bytes a terminal sends: plain characters, control keys, and the escape sequences
// of xterm, VT220, rxvt and the linux console for the editing keys. A lone Esc is told from the
// start of a sequence by a short wait for the next byte.

#include <functional>
#include <optional>

namespace mapsheet::textio {

enum class KeyKind {
  character,  // a printable character (32 to 126) in Key::ch
  enter,
  backspace,
  del,
  left,
  right,
  end,
  ctrl_end,
  ins,
  esc,
  tab,
  break_key,     // Ctrl-C
  other,         // any key the line editor refuses: Up, Down, Home, Ctrl-arrows, F-keys, control keys
  end_of_input,  // the terminal is gone (end of file, hang-up)
};

struct Key {
  KeyKind kind = KeyKind::other;
  char ch = 0;
};

// How long a byte after Esc may take to count as part of the same key (ms).
inline constexpr int escape_sequence_wait_ms = 50;

// One read from the keyboard: a byte, nothing within the time asked for, or the end of input.
struct ByteRead {
  enum class Status { byte, timeout, end };
  Status status = Status::end;
  unsigned char byte = 0;
};

// Reads the next keyboard byte, waiting at most timeout_ms (-1: without limit).
using ByteSource = std::function<ByteRead(int timeout_ms)>;

// What the decoder keeps between keys: a byte read after a lone Esc that starts the next key.
struct KeyDecoder {
  std::optional<unsigned char> pending;
};

// Reads bytes until they make one key. A sequence that breaks off or is not known is one `other`
// key; a multi-byte UTF-8 character is one `other` key (entries are plain ASCII text).
Key decode_key(KeyDecoder& decoder, const ByteSource& next);

// The code wait_key returns for a key: the character code, 13 Enter, 8 Backspace, 9 Tab, 27 Esc,
// 3 Ctrl-C, and 0 for keys without one (arrows, function keys).
int key_code(const Key& key);

}  // namespace mapsheet::textio
