#include "textio/channel_sources.h"

#include <utility>

#include "textio/terminal.h"

namespace mapsheet::textio {

std::optional<char> DiskSource::next() {
  if (channel.put_back) return std::exchange(channel.put_back, std::nullopt);
  const std::optional<char> c = next_text_char(*channel.reader);
  // A file whose lines end with LF alone: each LF is its line end, as CR is everywhere else.
  if (c == '\n' && channel.reader->line_feed_ends) return '\r';
  return c;
}

// The character given back is the one taken last, which stands just before the reader's position.
void DiskSource::put_back(char c) {
  channel.put_back = c;
  channel.put_back_offset = text_position(*channel.reader) - 1;
}

std::string_view DiskSource::buffered() const {
  // In place only where CR ends the lines; a file of LF line ends goes character by character.
  if (channel.put_back || channel.reader->line_feed_ends) return {};
  return buffered_text(*channel.reader);
}

void DiskSource::take_buffered(std::size_t count) { take_buffered_text(*channel.reader, count); }

std::optional<char> KeyboardSource::next() {
  if (channel.put_back) return std::exchange(channel.put_back, std::nullopt);
  const ByteRead read = read_input_byte(-1);
  if (read.status != ByteRead::Status::byte) return std::nullopt;
  const auto c = static_cast<char>(read.byte);
  if (c == '\n') return '\r';
  if (c == '\r') take_line_feed_of_enter();
  return c;
}

}  // namespace mapsheet::textio
