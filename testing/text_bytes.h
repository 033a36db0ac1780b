#pragma once
// The bytes of text files as the text layer writes them, for comparing with files on disk.

#include <string>
#include <string_view>

namespace mapsheet::testing {

// Lines given with "\n" ends, with the CR LF ends a text file holds.
std::string crlf(std::string_view lines);
// The bytes of a closed text file holding `lines` ("\n" ends): CR LF ends, one end mark, NUL to
// the end of its 128-byte block.
std::string closed_text(std::string_view lines);
// The same for text given as its bytes (line ends as they stand).
std::string closed_bytes(std::string_view text);
// A file's text: its bytes before the first end mark (so without the mark and its block padding).
std::string text_of(std::string_view bytes);
// Bytes made readable in a test's failure message: CR as \r, LF as \n and a line break, other
// control and non-ASCII bytes as \xHH.
std::string visible(std::string_view bytes);

}  // namespace mapsheet::testing
