#include "records/record_text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "textio/failure.h"
#include "textio/text_file.h"

namespace mapsheet::records {
namespace {

constexpr std::size_t block_size = 64 * 1024;
// The first read of a file, and the first read after a seek: most record files are a few
// kilobytes, and what is sought is mostly a short run of lines (an outline). A file that fills it
// is read in larger blocks from then on.
constexpr std::size_t first_read_size = 4 * 1024;
constexpr std::size_t read_size_after_seek = first_read_size;
constexpr char cr = '\r';
constexpr char lf = '\n';

// Whether a block of the text settles the question: false when it holds a CR, true when it holds
// the end mark first, none when the text goes on past it.
std::optional<bool> no_carriage_return_in(const char* block, std::size_t size) {
  const auto* mark = static_cast<const char*>(std::memchr(block, textio::end_mark, size));
  const std::size_t text_size = mark ? static_cast<std::size_t>(mark - block) : size;
  if (std::memchr(block, cr, text_size)) return false;
  if (mark) return true;
  return std::nullopt;
}

// True when the text (up to the first end mark or the physical end) holds no CR.
bool holds_no_carriage_return(ByteSource& bytes) {
  // A file the programs wrote shows its CR in the first line: a first read on the stack settles
  // it without allocating. Not cleared: only what a read fills is looked at.
  char first[first_read_size];
  std::size_t got = bytes.read_at(0, first, sizeof first);
  if (got == 0) return true;
  if (const std::optional<bool> settled = no_carriage_return_in(first, got)) return *settled;
  if (got < sizeof first) return true;  // a short read is the physical end
  const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(block_size);
  for (std::uint64_t offset = got;; offset += got) {
    got = bytes.read_at(offset, block.get(), block_size);
    if (got == 0) return true;
    if (const std::optional<bool> settled = no_carriage_return_in(block.get(), got)) return *settled;
  }
}

}  // namespace

RecordText::RecordText(ByteSource& bytes) : RecordText(bytes, line_feed_ends(bytes)) {}

RecordText::RecordText(ByteSource& bytes, bool line_feed_ends)
    : bytes_(bytes),
      buffer_(std::make_unique_for_overwrite<char[]>(first_read_size)),  // only what a refill reads is used
      capacity_(first_read_size),
      read_size_(first_read_size),
      line_feed_ends_(line_feed_ends) {}

bool RecordText::line_feed_ends(ByteSource& bytes) { return holds_no_carriage_return(bytes); }

bool RecordText::refill() {
  buffer_offset_ += filled_;
  // A file longer than the buffer is read on in whole blocks (nothing buffered is kept over).
  if (filled_ == capacity_ && capacity_ < block_size) {
    buffer_ = std::make_unique_for_overwrite<char[]>(block_size);
    capacity_ = block_size;
  }
  next_ = 0;
  filled_ = bytes_.read_at(buffer_offset_, buffer_.get(), std::min(read_size_, capacity_));
  read_size_ = block_size;
  if (filled_ == 0) ended_ = true;
  return filled_ > 0;
}

std::optional<char> RecordText::next() {
  if (put_back_) {
    const char c = *std::exchange(put_back_, std::nullopt);
    if (c == cr) ++line_ends_;
    return c;
  }
  for (;;) {
    if (ended_) return std::nullopt;
    if (next_ == filled_ && !refill()) return std::nullopt;
    char c = buffer_[next_];
    if (c == textio::end_mark) {
      ended_ = true;  // the mark stays unread: the text ends there for good
      return std::nullopt;
    }
    ++next_;
    if (c == '\0') continue;
    if (c == lf && line_feed_ends_) c = cr;
    if (c == cr) ++line_ends_;
    return c;
  }
}

void RecordText::put_back(char c) {
  if (c == cr) --line_ends_;
  put_back_ = c;
}

std::string_view RecordText::buffered() const {
  // In place only where CR ends the lines; a file of LF line ends goes character by character.
  if (put_back_ || line_feed_ends_ || ended_) return {};
  return {buffer_.get() + next_, filled_ - next_};
}

void RecordText::take_buffered(std::size_t count) {
  ++line_ends_;  // one whole line, its CR LF last (field_reader.h)
  next_ += count;
}

bool RecordText::next_field(std::string& field) {
  const long before = line_ends_;
  // The end of the text is told by the answer, never raised as 62: a reader under a program's
  // armed trap would otherwise have to resume from it. Where the buffer shows a field's first
  // character, nothing is taken, so that the field is read in place.
  const std::string_view held = buffered();
  const std::size_t first = held.find_first_not_of(' ');
  if (first == std::string_view::npos || held[first] == '\0' || held[first] == textio::end_mark) {
    std::optional<char> c = next();
    while (c == ' ') c = next();  // blanks the field reader would pass over as well
    if (!c) return false;
    put_back(*c);
  }
  textio::read_text_field(*this, field);
  field_line_ = before + 1;
  return true;
}

std::uint64_t RecordText::position() const { return buffer_offset_ + next_ - (put_back_ ? 1 : 0); }

void RecordText::seek(std::uint64_t offset, long line_ends) {
  put_back_.reset();
  line_ends_ = line_ends;
  ended_ = false;
  // A place inside what is buffered needs no new read (outlines sought one after another).
  if (filled_ > 0 && offset >= buffer_offset_ && offset <= buffer_offset_ + filled_) {
    next_ = static_cast<std::size_t>(offset - buffer_offset_);
    return;
  }
  buffer_offset_ = offset;
  next_ = filled_ = 0;
  read_size_ = read_size_after_seek;
}

}  // namespace mapsheet::records
