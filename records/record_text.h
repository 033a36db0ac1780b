#pragma once
// The text of a record file as every program reads it, over a byte source: the bytes up to the
// first end mark (0x1A) or the physical end, NUL bytes skipped, lines ended by CR LF or CR, or by LF
// alone in a file whose text holds no CR at all (a Unix editor's), each LF then read as CR. Fields
// follow the text layer's field reader (textio/field_reader.h), so a record file's reader here and
// plotmap's channel reading agree on every byte.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/byte_source.h"
#include "textio/field_reader.h"

namespace mapsheet::records {

class RecordText final : public textio::CharSource {
 public:
  // Reads through `bytes`, which must outlive it. Looks for a CR in the text to learn its line
  // ends (a file the programs wrote has one in its first line). Raises 72 when the read fails.
  explicit RecordText(ByteSource& bytes);
  // The same, the line ends already learnt (line_feed_ends of the same bytes).
  RecordText(ByteSource& bytes, bool line_feed_ends);
  // True when the text of `bytes` holds no CR, so that LF alone ends its lines. Raises 72.
  static bool line_feed_ends(ByteSource& bytes);

  // Reads the next text field into `field`; false at the end of the text. Raises 72.
  bool next_field(std::string& field);
  // The line (from 1) the field read last began on.
  long field_line() const { return field_line_; }
  // The offset where reading goes on after the field read last: given to seek, the same fields
  // follow.
  std::uint64_t position() const;
  // Line ends read so far (the line the next field begins on, less one).
  long line_ends() const { return line_ends_; }
  // Goes on reading at `offset`, a position() this text gave, as line `line_ends` + 1.
  void seek(std::uint64_t offset, long line_ends);

  // The field reader's side.
  std::optional<char> next() override;
  void put_back(char c) override;
  bool is_serial() const override { return false; }
  std::string_view buffered() const override;
  void take_buffered(std::size_t count) override;

 private:
  bool refill();
  ByteSource& bytes_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;  // bytes buffer_ holds: a small file's few, then whole blocks
  std::uint64_t buffer_offset_ = 0;  // file offset of buffer_[0]
  std::size_t next_ = 0, filled_ = 0;
  std::size_t read_size_;  // bytes the next refill asks for (fewer just after a seek)
  bool ended_ = false;
  bool line_feed_ends_ = false;
  std::optional<char> put_back_;
  long line_ends_ = 0;
  long field_line_ = 0;
};

}  // namespace mapsheet::records
