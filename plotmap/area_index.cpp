#include "plotmap/area_index.h"

#include <cerrno>
#include <unistd.h>

#include <utility>

#include "digitize/record_line.h"
#include "textio/failure.h"

namespace mapsheet::plotmap {
namespace {

// Outlines are short and mostly read in file order, so a small window keeps re-reading cheap when
// the areas are posted in another order.
constexpr std::size_t area_read_window = 16 * 1024;
constexpr char blank = ' ';

bool refill(AreaFileReader& reader) {
  reader.buffer_start += static_cast<off_t>(reader.filled);
  reader.next_index = 0;
  reader.filled = 0;
  ssize_t got;
  do {
    got = ::pread(reader.fd.get(), reader.buffer.data(), reader.buffer.size(), reader.buffer_start);
  } while (got < 0 && errno == EINTR);
  if (got < 0) textio::raise_failure(textio::failure_codes::disk_media_error);
  if (got == 0) {
    reader.ended = true;
    return false;
  }
  reader.filled = static_cast<std::size_t>(got);
  return true;
}

}  // namespace

std::optional<char> AreaFileReader::next() {
  if (held) {
    last_offset = held_offset;
    return std::exchange(held, std::nullopt);
  }
  for (;;) {
    if (ended) return std::nullopt;
    if (next_index == filled && !refill(*this)) return std::nullopt;
    const off_t offset = buffer_start + static_cast<off_t>(next_index);
    const char c = buffer[next_index];
    if (c == textio::end_mark) {
      // The mark stays unread: a position taken here, sought later, meets the end again instead of
      // the bytes beyond the mark.
      ended = true;
      return std::nullopt;
    }
    ++next_index;
    if (c == '\0') continue;
    last_offset = offset;
    return c;
  }
}

void AreaFileReader::put_back(char c) {
  held = c;
  held_offset = last_offset;
}

AreaFileReader open_area_file(const std::string& host_path) {
  // Opening as a channel does gives the same failures for a missing or unreadable file.
  textio::TextFileReader channel_reader = textio::open_text_reader(host_path);
  AreaFileReader reader;
  reader.fd = std::move(channel_reader.fd);
  reader.buffer.resize(area_read_window);
  return reader;
}

off_t reading_position(const AreaFileReader& reader) {
  if (reader.held) return reader.held_offset;
  return reader.buffer_start + static_cast<off_t>(reader.next_index);
}

void seek_area_file(AreaFileReader& reader, off_t offset) {
  reader.held.reset();
  const off_t buffer_end = reader.buffer_start + static_cast<off_t>(reader.filled);
  if (offset >= reader.buffer_start && offset <= buffer_end && reader.filled > 0) {
    reader.next_index = static_cast<std::size_t>(offset - reader.buffer_start);
  } else {
    reader.buffer_start = offset;
    reader.next_index = 0;
    reader.filled = 0;
  }
  // Only offsets before the end mark are ever sought, so the text goes on there.
  reader.ended = false;
}

bool field_follows(AreaFileReader& reader) {
  auto c = reader.next();
  while (c && *c == blank) c = reader.next();
  if (!c) return false;
  reader.put_back(*c);
  return true;
}

AreaIndex build_area_index(AreaFileReader& reader) {
  AreaIndex index;
  bool identifier_expected = true;
  while (field_follows(reader)) {
    const auto field = std::get<std::string>(textio::read_field(reader, textio::ValueKind::text));
    if (identifier_expected) {
      index.first_outline.try_emplace(std::string(identifier_of(field)), reading_position(reader));
      identifier_expected = false;
    } else if (digitize::is_end_of_data(field)) {
      identifier_expected = true;
    }
  }
  return index;
}

std::optional<off_t> find_outline(const AreaIndex& index, std::string_view identifier) {
  const auto found = index.first_outline.find(std::string(identifier_of(identifier)));
  if (found == index.first_outline.end()) return std::nullopt;
  return found->second;
}

std::string_view identifier_of(std::string_view field) { return field.substr(0, identifier_length); }

}  // namespace mapsheet::plotmap
