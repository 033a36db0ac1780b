#include "testing/text_bytes.h"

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

std::string closed_text(std::string_view lines) {
  std::string bytes = crlf(lines) + textio::end_mark;
  const auto block = static_cast<std::size_t>(textio::text_block_size);
  bytes.append((block - bytes.size() % block) % block, '\0');
  return bytes;
}

}  // namespace mapsheet::testing
