#pragma once
// Helpers of the digitize tests: the bytes of text files as the system writes them, and the code
// of a failure a call raises.

#include <functional>
#include <string>
#include <string_view>

#include "textio/failure.h"
#include "textio/text_file.h"

namespace mapsheet::digitize::test_files {

// Lines given with "\n" ends as the system writes them: CR LF ends.
inline std::string crlf(std::string_view lines) {
  std::string bytes;
  for (char c : lines) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

// The bytes of a closed text file holding `lines`: CR LF ends, one end mark, NUL to the end of the
// 128-byte block.
inline std::string closed_text(std::string_view lines) {
  std::string bytes = crlf(lines) + textio::end_mark;
  bytes.append((textio::text_block_size - bytes.size() % textio::text_block_size) % textio::text_block_size, '\0');
  return bytes;
}

// The code of the untrapped failure `call` raises, or 0 when it raises none.
inline int failure_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const textio::UntrappedFailure& failure) {
    return failure.code;
  }
  return 0;
}

}  // namespace mapsheet::digitize::test_files
