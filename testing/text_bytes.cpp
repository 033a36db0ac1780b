/*
 * Builds the expected bytes of text files and takes such bytes apart again; closed_text() is
 * crlf() followed by closed_bytes().
 */
#include "testing/text_bytes.h"

#include <cstdio>

#include "textio/text_file.h"

namespace mapsheet::testing {

std::string crlf(std::string_view lines) {
  std::string bytes;
  for (char c : lines) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

std::string closed_bytes(std::string_view text) {
  std::string bytes = std::string(text) + textio::end_mark;
  const auto block = static_cast<std::size_t>(textio::text_block_size);
  // With 128-byte blocks, 130 bytes get 126 NULs; the outer remainder makes a full block get 0
  // instead of 128.
  bytes.append((block - bytes.size() % block) % block, '\0');
  return bytes;
}

std::string closed_text(std::string_view lines) { return closed_bytes(crlf(lines)); }

// Without an end mark, find() gives npos and the whole input is returned.
std::string text_of(std::string_view bytes) { return std::string(bytes.substr(0, bytes.find(textio::end_mark))); }

std::string visible(std::string_view bytes) {
  std::string out;
  // Unsigned, so that byte 0x80 prints as \x80 without sign extension.
  for (const unsigned char c : bytes) {
    if (c == '\n') {
      out += "\\n\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 32 || c > 126) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace mapsheet::testing
