#include "textio/key_decoder.h"

#include <string>

namespace mapsheet::textio {
namespace {

constexpr unsigned char escape = 0x1b;
constexpr unsigned char delete_byte = 0x7f;
constexpr unsigned char ctrl_c = 0x03;
constexpr unsigned char backspace_byte = 0x08;
constexpr unsigned char tab_byte = 0x09;
constexpr unsigned char line_feed = 0x0a;
constexpr unsigned char carriage_return = 0x0d;
constexpr int ctrl_modifier_bit = 4;  // xterm modifier parameter minus 1: 1 shift, 2 alt, 4 ctrl

Key of(KeyKind kind) { return Key{kind, 0}; }

// The xterm modifier parameter ("1;5" -> 5) says whether Ctrl was held.
bool ctrl_held(const std::string& params) {
  auto semicolon = params.find(';');
  if (semicolon == std::string::npos) return false;
  int modifier = 0;
  for (std::size_t i = semicolon + 1; i < params.size() && params[i] >= '0' && params[i] <= '9'; ++i)
    modifier = modifier * 10 + (params[i] - '0');
  return modifier > 1 && ((modifier - 1) & ctrl_modifier_bit) != 0;
}

int first_param(const std::string& params) {
  int value = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Final letters shared by CSI and SS3 sequences (ESC [ C, ESC O C, ESC [ 1;5 F ...).
Key letter_key(char final, bool ctrl) {
  switch (final) {
    case 'C': return of(ctrl ? KeyKind::other : KeyKind::right);
    case 'D': return of(ctrl ? KeyKind::other : KeyKind::left);
    case 'F': return of(ctrl ? KeyKind::ctrl_end : KeyKind::end);
    case 'M': return of(KeyKind::enter);  // keypad Enter in application mode
    default: return of(KeyKind::other);   // Up, Down, Home, F1-F4 ...
  }
}

// VT220 / linux console / rxvt numbered keys: ESC [ n ~, with ESC [ n ; m ~ or ESC [ n ^ for Ctrl.
Key tilde_key(int number, bool ctrl) {
  switch (number) {
    case 2: return of(ctrl ? KeyKind::other : KeyKind::ins);
    case 3: return of(ctrl ? KeyKind::other : KeyKind::del);
    case 4:
    case 8: return of(ctrl ? KeyKind::ctrl_end : KeyKind::end);
    default: return of(KeyKind::other);  // Home, PgUp, PgDn, F-keys
  }
}

Key decode_csi(const ByteSource& next) {
  std::string params;
  for (;;) {
    ByteRead read = next(escape_sequence_wait_ms);
    if (read.status != ByteRead::Status::byte) return of(KeyKind::other);
    unsigned char c = read.byte;
    if (params.empty() && c == '[') {  // linux console F1-F5: ESC [ [ A .. E
      next(escape_sequence_wait_ms);
      return of(KeyKind::other);
    }
    if (c >= 0x30 && c <= 0x3f) {
      params += static_cast<char>(c);
      continue;
    }
    if (c == '~') return tilde_key(first_param(params), ctrl_held(params));
    if (c == '^') return tilde_key(first_param(params), true);
    if (c >= 0x40 && c <= 0x7e) return letter_key(static_cast<char>(c), ctrl_held(params));
    return of(KeyKind::other);
  }
}

Key decode_escape(KeyDecoder& decoder, const ByteSource& next) {
  ByteRead read = next(escape_sequence_wait_ms);
  if (read.status != ByteRead::Status::byte) return of(KeyKind::esc);
  if (read.byte == '[') return decode_csi(next);
  if (read.byte == 'O') {
    ByteRead final = next(escape_sequence_wait_ms);
    if (final.status != ByteRead::Status::byte) return of(KeyKind::other);
    return letter_key(static_cast<char>(final.byte), false);
  }
  // Esc followed at once by an ordinary byte: the Esc, and the byte starts the next key.
  decoder.pending = read.byte;
  return of(KeyKind::esc);
}

// Swallows the continuation bytes of a UTF-8 character so that it is refused as one key.
Key skip_utf8(unsigned char lead, const ByteSource& next) {
  int continuation = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
  for (int i = 0; i < continuation; ++i) {
    ByteRead read = next(escape_sequence_wait_ms);
    if (read.status != ByteRead::Status::byte) break;
  }
  return of(KeyKind::other);
}

}  // namespace

Key decode_key(KeyDecoder& decoder, const ByteSource& next) {
  unsigned char c;
  if (decoder.pending) {
    c = *decoder.pending;
    decoder.pending.reset();
  } else {
    ByteRead read = next(-1);
    if (read.status != ByteRead::Status::byte) return of(KeyKind::end_of_input);
    c = read.byte;
  }
  switch (c) {
    case carriage_return:
    case line_feed: return of(KeyKind::enter);
    case backspace_byte:
    case delete_byte: return of(KeyKind::backspace);
    case tab_byte: return of(KeyKind::tab);
    case ctrl_c: return of(KeyKind::break_key);
    case escape: return decode_escape(decoder, next);
    default: break;
  }
  if (c < 0x20) return of(KeyKind::other);
  if (c >= 0x80) return skip_utf8(c, next);
  return Key{KeyKind::character, static_cast<char>(c)};
}

int key_code(const Key& key) {
  switch (key.kind) {
    case KeyKind::character: return static_cast<unsigned char>(key.ch);
    case KeyKind::enter: return carriage_return;
    case KeyKind::backspace: return backspace_byte;
    case KeyKind::tab: return tab_byte;
    case KeyKind::esc: return escape;
    case KeyKind::break_key: return ctrl_c;
    default: return 0;
  }
}

}  // namespace mapsheet::textio
