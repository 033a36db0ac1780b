#pragma once
// Channels: the screen, the printer and numbered channels 1-127 on disk files and devices, and
// the item, field and line operations on them. Every failure is a numbered failure (failure.h).

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "textio/device.h"
#include "textio/value.h"

namespace mapsheet::textio {

// replace: a disk file written whole, under a temporary name beside it (see commit_channel).
enum class OpenMode { read, write, append, device, replace };

// Opens numbered channel `number` on `name`: a short disk name (with an optional drive letter) or a
// device name and colon (COM1:, COM2: with serial options, LPT1: to LPT3:, SCRN:, KYBD:).
// Fails with 52 (bad number or name), 53 (missing file to read), 55 (number or port already
// open), 64 (bad serial options), 67 (no new file), 68 (no such device) or 61/70/71/72. A disk
// file open on another channel (the same file, whatever the letter case of its name) may be
// opened there again for reading only: for writing or appending it fails with 55.
void open_channel(int number, std::string_view name, OpenMode mode);
// As open_channel for a disk file to write or append to (`mode`), with an exclusive advisory lock
// on the file held until the channel is closed, so that one program at a time writes it; readers
// take no lock and never wait. When another program holds the lock: 55 with `held_note` as the
// report's note, before the file is touched (a new file is emptied only once locked).
void open_locked_channel(int number, std::string_view name, OpenMode mode, std::string_view held_note);
// Puts the replacement written on channel `number` (opened with OpenMode::replace) in place of its
// file: synced, closed with its end mark, renamed over the file, and the directory synced. The
// channel is closed either way; on failure (61, 70, 72) the file stays as it was and the temporary
// file is removed. 52 for a channel that is no replacement.
void commit_channel(int number);
// Closes a channel; a written disk file gets its end mark and a whole last 128-byte block. A
// replacement not committed is dropped: its temporary file is removed, the file stays as it was.
// A number that is not open is ignored.
void close_channel(int number);
// Closes every numbered channel as close_channel does (each end of a program), and flushes the
// printer. Never throws.
void close_all_channels() noexcept;
// The same at a normal end, where a file that cannot be completed must not pass for success: every
// channel is still closed, then the first failure of a close is raised as untrapped.
void close_all_channels_reporting();
bool channel_is_open(int number);

// Disk channels written for appending or writing pass every line end to the operating system at
// once when write-through is on (off by default: output is buffered until close or sync).
void set_write_through(int number, bool on);
// Passes everything written on a disk channel to stable storage (fsync). Fails with 61/72.
void sync_channel(int number);
// Cuts the file of a disk channel open for writing or appending back to its first `length` bytes
// and continues writing there. Fails with 52 for any other channel, 61/70/72 when the host refuses.
void cut_channel(int number, std::uint64_t length);

// Reads one field per kind from a numbered channel (numeric and text fields; no redo).
// The end of the file before a field raises 62 "Input past end".
std::vector<Value> read_fields(int number, std::span<const ValueKind> kinds);
std::vector<Value> read_fields(int number, std::initializer_list<ValueKind> kinds);
// One field, as read_fields with that one kind gives it, without building a list (for files read
// field by field in bulk). Raises as read_fields.
Value read_one_field(int number, ValueKind kind);
// A text field as read_one_field gives it, into `field`, reusing its storage. Raises as read_fields.
void read_text_field(int number, std::string& field);
// Reads a whole line up to CR (not kept); at most 255 characters; 62 at the end of the file.
std::string read_line(int number);

// The byte offset in the file of the next character the field and line readers take from a disk
// channel open for reading (a character they hold as look-ahead counts as not taken); at the end
// of the text, the offset where it ends. Raises 52 for any other channel.
std::uint64_t channel_position(int number);
// Continues reading a disk channel open for reading at a byte offset (normally one that
// channel_position gave), as a reader that had come there from the start would: NULs are skipped,
// and a position at or past the end of the text (its first end mark, or the physical end) gives
// 62 at the next read. Raises 52 for any other channel, 72 when the file cannot be read.
void seek_channel(int number, std::uint64_t position);
// Copies up to `size` bytes of the file of disk channel `number` (open for reading) from byte
// `offset`, whatever the channel's readers stand at, and gives their count (fewer only at the
// physical end): the raw bytes, for a reader of its own over the same file (records/). Raises 52
// for any other channel, 72 when the read fails.
std::size_t read_channel_bytes(int number, std::uint64_t offset, char* buffer, std::size_t size);

// How far the output to the device on channel `number` has gone; zeros for a channel that is not
// open on a device.
DeviceCounts device_counts(int number);

// Where output goes: the screen, the printer (LPT1), or a numbered channel.
struct OutputChannel {
  enum class Kind { screen, printer, numbered };
  Kind kind;
  int number = 0;
};
inline constexpr OutputChannel screen{OutputChannel::Kind::screen};
inline constexpr OutputChannel printer{OutputChannel::Kind::printer};
constexpr OutputChannel channel(int number) { return {OutputChannel::Kind::numbered, number}; }

// A text item is written as it stands; a number item as its number_text and one blank.
using Item = std::variant<std::int16_t, float, double, std::string_view>;

// Writes one item at the channel's current column; on the screen and printer (80 columns) an item
// that does not fit the rest of the line starts a new line first. With ends_line the channel's
// line end follows. Writing to a channel opened for reading raises 54.
void put_item(OutputChannel out, const Item& item, bool ends_line = false);
// The items in order, then the line end: one line.
void put_line(OutputChannel out, std::initializer_list<Item> items);
// The text put_line writes for the items (without the line end), into `line`. Never fails.
void format_line(std::initializer_list<Item> items, std::string& line);
// The channel's line end alone.
void end_line(OutputChannel out);
// picture_text of the picture and value as one item, then the line end.
void put_picture(OutputChannel out, std::string_view picture, double value);

}  // namespace mapsheet::textio
