#include "textio/channels.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "textio/break_watch.h"
#include "textio/channel_sources.h"
#include "textio/channel_table.h"
#include "textio/device_registry.h"
#include "textio/disk_failures.h"
#include "textio/failure.h"
#include "textio/field_reader.h"
#include "textio/host_names.h"
#include "textio/number_text.h"
#include "textio/printer.h"
#include "textio/screen.h"
#include "textio/system_calls.h"
#include "textio/text_file_reader.h"
#include "textio/text_file_writer.h"

namespace mapsheet::textio {
namespace {

constexpr char first_printable = 32;

// Runs `read` with the channel's character source; a channel that cannot be read gives 62.
template <typename Read>
auto with_source(int number, Read read) {
  check_break();
  Channel& channel = open_numbered(number);
  switch (channel.kind) {
    case ChannelKind::disk_read: {
      DiskSource source(channel);
      return read(static_cast<CharSource&>(source));
    }
    case ChannelKind::device: {
      DeviceSource source(*channel.link);
      return read(static_cast<CharSource&>(source));
    }
    case ChannelKind::keyboard: {
      KeyboardSource source(channel);
      return read(static_cast<CharSource&>(source));
    }
    default:
      raise_failure(failure_codes::input_past_end);
  }
}

int printable_count(std::string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) >= first_printable;
  }));
}

void screen_put(std::string_view text, bool ends_line) {
  if (!text.empty()) {
    int column = screen_column();
    if (column > 0 && column + printable_count(text) > screen_width) screen_new_line();
    screen_write(text);
  }
  if (ends_line) screen_new_line();
}

void printer_put(PrinterPort& port, std::string_view text, bool ends_line) {
  if (!text.empty()) printer_write(port, text, true);
  if (ends_line) printer_end_line(port);
}

// Appends the text of an item to `out`: a text as it stands, a number as its number text and one
// blank.
void append_item_text(std::string& out, const Item& item) {
  std::visit(
      [&](auto value) {
        if constexpr (std::is_same_v<decltype(value), std::string_view>) {
          out.append(value);
        } else {
          append_number_text(out, value);
          out.push_back(' ');
        }
      },
      item);
}

// The text of an item, in `scratch` unless it is a text.
std::string_view item_text(const Item& item, std::string& scratch) {
  if (const auto* text = std::get_if<std::string_view>(&item)) return *text;
  scratch.clear();
  append_item_text(scratch, item);
  return scratch;
}

// True for a numbered channel open for writing a disk file, where no item ever starts a new line.
bool writes_disk_file(OutputChannel out) {
  if (out.kind != OutputChannel::Kind::numbered || !channel_in_range(out.number)) return false;
  const auto& channel = channel_table().numbered[out.number];
  return channel && channel->kind == ChannelKind::disk_write;
}

void put_text(OutputChannel out, std::string_view text, bool ends_line) {
  check_break();
  switch (out.kind) {
    case OutputChannel::Kind::screen:
      screen_put(text, ends_line);
      return;
    case OutputChannel::Kind::printer:
      printer_put(channel_table().printers[0], text, ends_line);
      return;
    case OutputChannel::Kind::numbered:
      break;
  }
  Channel& channel = open_numbered(out.number);
  switch (channel.kind) {
    case ChannelKind::disk_write:
      write_text(*channel.writer, text);
      if (ends_line) end_text_line(*channel.writer);
      return;
    case ChannelKind::device:
      // The device adds the LF itself when it was opened with the LF option.
      if (!text.empty()) channel.link->write(text);
      if (ends_line) channel.link->write("\r");
      return;
    case ChannelKind::printer:
      printer_put(channel_table().printers[channel.printer_port], text, ends_line);
      return;
    case ChannelKind::screen:
      screen_put(text, ends_line);
      return;
    case ChannelKind::disk_read:
    case ChannelKind::keyboard:
      raise_failure(failure_codes::bad_file_mode);
  }
}

// The disk file a channel is open on; no value for a device.
std::optional<FileIdentity> disk_file_of(const Channel& channel) {
  if (channel.reader) return channel.reader->stamp.identity;
  if (channel.writer) return channel.writer->identity;
  return std::nullopt;
}

// Creating or appending to a file that another channel has open would destroy or interleave what
// that channel reads or writes (by whatever letter case it was named): 55, before the file is
// touched. Reading one file on two channels is harmless and stays allowed.
void refuse_file_open_elsewhere(const std::string& path) {
  const auto identity = identity_of_file(path);
  if (!identity) return;
  for (const auto& channel : channel_table().numbered)
    if (channel && disk_file_of(*channel) == identity) raise_failure(failure_codes::file_already_open);
}

// The name a replacement of `path` is written under: beside it, so that the rename stays on one
// file system, and the process's own, so that two writers never share one.
std::string temporary_name(const std::string& path) { return path + ".partial-" + std::to_string(::getpid()); }

std::unique_ptr<Channel> open_disk(const ChannelName& name, OpenMode mode, bool exclusive = false) {
  auto channel = std::make_unique<Channel>();
  std::string path = host_path(name);
  switch (mode) {
    case OpenMode::read:
      channel->kind = ChannelKind::disk_read;
      channel->reader = open_text_reader(path);
      break;
    case OpenMode::write:
    case OpenMode::append:
      refuse_file_open_elsewhere(path);
      channel->kind = ChannelKind::disk_write;
      channel->writer = open_text_writer(path, mode == OpenMode::append, exclusive);
      break;
    case OpenMode::replace:
      refuse_file_open_elsewhere(path);
      channel->kind = ChannelKind::disk_write;
      channel->temporary_path = temporary_name(path);
      channel->writer = open_text_writer(channel->temporary_path, false);
      channel->replaced_path = std::move(path);
      break;
    case OpenMode::device:
      raise_failure(failure_codes::bad_file_mode);
  }
  return channel;
}

// The directory a host path is in.
std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::unique_ptr<Channel> open_device(int number, const ChannelName& name) {
  auto channel = std::make_unique<Channel>();
  switch (name.device) {
    case DeviceName::com1:
    case DeviceName::com2: {
      const DeviceOpener& opener = registered_device_opener();
      if (!opener) raise_failure(failure_codes::device_unavailable);
      channel->kind = ChannelKind::device;
      channel->link = opener(name.device == DeviceName::com1 ? "COM1" : "COM2", name.options, number);
      if (!channel->link) raise_failure(failure_codes::device_unavailable);
      break;
    }
    case DeviceName::lpt1:
    case DeviceName::lpt2:
    case DeviceName::lpt3:
      channel->kind = ChannelKind::printer;
      channel->printer_port = name.device == DeviceName::lpt1 ? 0 : name.device == DeviceName::lpt2 ? 1 : 2;
      open_printer(channel_table().printers[channel->printer_port]);
      break;
    case DeviceName::scrn:
      channel->kind = ChannelKind::screen;
      break;
    case DeviceName::kybd:
      channel->kind = ChannelKind::keyboard;
      break;
    case DeviceName::none:
      break;
  }
  return channel;
}

// Closes one channel; a written file gets its end mark, a replacement not committed is removed.
// Raises what closing the file raises.
void close_taken(std::unique_ptr<Channel> channel) {
  if (!channel->temporary_path.empty()) {
    try {
      close_text_writer(*channel->writer);
    } catch (...) {
      // Dropped all the same: nothing of it is kept.
    }
    system_calls().unlink(channel->temporary_path.c_str());
    return;
  }
  if (channel->writer) close_text_writer(*channel->writer);
  if (channel->link) channel->link->close();
}

}  // namespace

void open_channel(int number, std::string_view name, OpenMode mode) {
  check_break();
  if (!channel_in_range(number)) raise_failure(failure_codes::bad_file_number);
  if (channel_table().numbered[number]) raise_failure(failure_codes::file_already_open);
  ChannelName parsed = parse_channel_name(name);
  channel_table().numbered[number] = parsed.device == DeviceName::none ? open_disk(parsed, mode) : open_device(number, parsed);
}

void open_locked_channel(int number, std::string_view name, OpenMode mode, std::string_view held_note) {
  check_break();
  if (!channel_in_range(number)) raise_failure(failure_codes::bad_file_number);
  if (channel_table().numbered[number]) raise_failure(failure_codes::file_already_open);
  const ChannelName parsed = parse_channel_name(name);
  if (parsed.device != DeviceName::none || (mode != OpenMode::write && mode != OpenMode::append))
    raise_failure(failure_codes::bad_file_mode);
  refuse_file_open_elsewhere(host_path(parsed));  // 55 without the note: this program holds it
  try {
    channel_table().numbered[number] = open_disk(parsed, mode, true);
  } catch (const UntrappedFailure& failure) {
    if (failure.code == failure_codes::file_already_open)
      raise_failure_with_note(failure_codes::file_already_open, std::string(held_note));
    throw;
  }
}

void commit_channel(int number) {
  Channel& open = open_numbered(number);
  if (open.temporary_path.empty()) raise_failure(failure_codes::bad_file_number);
  // Taken out of the table first: the number is free whatever happens.
  const std::unique_ptr<Channel> channel = std::move(channel_table().numbered[number]);
  try {
    sync_text(*channel->writer);
    close_text_writer(*channel->writer);
    if (system_calls().rename(channel->temporary_path.c_str(), channel->replaced_path.c_str()) != 0)
      raise_failure(disk_write_failure(errno));
  } catch (...) {
    channel->writer->fd.reset();
    system_calls().unlink(channel->temporary_path.c_str());
    throw;
  }
  sync_directory(directory_of(channel->replaced_path));
}

void close_channel(int number) {
  if (!channel_in_range(number) || !channel_table().numbered[number]) return;
  // Taken out of the table first: a failing close leaves the number free, never half open.
  close_taken(std::move(channel_table().numbered[number]));
}

void close_all_channels() noexcept {
  for (int number = first_channel; number <= last_channel; ++number) {
    if (!channel_table().numbered[number]) continue;
    try {
      close_taken(std::move(channel_table().numbered[number]));
    } catch (...) {
      // Every other channel still gets closed; the run is ending anyway.
    }
  }
  for (auto& port : channel_table().printers) close_printer(port);
}

void close_all_channels_reporting() {
  std::optional<UntrappedFailure> first_failure;
  FailureStep step("close_channel");
  for (int number = first_channel; number <= last_channel; ++number) {
    if (!channel_table().numbered[number]) continue;
    try {
      close_taken(std::move(channel_table().numbered[number]));
    } catch (const UntrappedFailure& failure) {
      if (!first_failure) first_failure = failure;
    } catch (const TrappedFailure& failure) {
      // A trap still armed when the run ends belongs to no question any more: reported all the same.
      if (!first_failure) first_failure = UntrappedFailure{failure.code, "close_channel"};
    }
  }
  for (auto& port : channel_table().printers) close_printer(port);
  if (first_failure) throw *first_failure;
}

bool channel_is_open(int number) { return channel_in_range(number) && channel_table().numbered[number] != nullptr; }

void set_write_through(int number, bool on) {
  Channel& channel = open_numbered(number);
  if (!channel.writer) return;
  channel.writer->write_through = on;
  if (on) flush_text(*channel.writer);
}

void sync_channel(int number) {
  Channel& channel = open_numbered(number);
  if (channel.writer) sync_text(*channel.writer);
}

void cut_channel(int number, std::uint64_t length) {
  Channel& channel = open_numbered(number);
  if (!channel.writer) raise_failure(failure_codes::bad_file_number);
  cut_text(*channel.writer, static_cast<off_t>(length));
}

std::vector<Value> read_fields(int number, std::span<const ValueKind> kinds) {
  return with_source(number, [&](CharSource& source) {
    std::vector<Value> values;
    values.reserve(kinds.size());
    for (ValueKind kind : kinds) values.push_back(read_field(source, kind));
    return values;
  });
}

Value read_one_field(int number, ValueKind kind) {
  return with_source(number, [&](CharSource& source) { return read_field(source, kind); });
}

void read_text_field(int number, std::string& field) {
  with_source(number, [&](CharSource& source) { read_text_field(source, field); });
}

std::vector<Value> read_fields(int number, std::initializer_list<ValueKind> kinds) {
  return read_fields(number, std::span<const ValueKind>(kinds.begin(), kinds.size()));
}

namespace {

// The disk channel open for reading under `number`; 52 for anything else.
Channel& disk_reading_channel(int number) {
  Channel& channel = open_numbered(number);
  if (channel.kind != ChannelKind::disk_read) raise_failure(failure_codes::bad_file_number);
  return channel;
}

}  // namespace

DeviceCounts device_counts(int number) {
  if (!channel_in_range(number)) return {};
  const auto& channel = channel_table().numbered[number];
  if (!channel || channel->kind != ChannelKind::device || !channel->link) return {};
  return channel->link->counts();
}

std::uint64_t channel_position(int number) {
  const Channel& channel = disk_reading_channel(number);
  // A character the readers hold as look-ahead has not been taken yet.
  const off_t position = channel.put_back ? channel.put_back_offset : text_position(*channel.reader);
  return static_cast<std::uint64_t>(position);
}

void seek_channel(int number, std::uint64_t position) {
  check_break();
  Channel& channel = disk_reading_channel(number);
  channel.put_back.reset();
  // An offset beyond any file is past the end of every text.
  const auto largest = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  seek_text(*channel.reader, static_cast<off_t>(std::min(position, largest)));
}

std::size_t read_channel_bytes(int number, std::uint64_t offset, char* buffer, std::size_t size) {
  const Channel& channel = disk_reading_channel(number);
  const ssize_t got = read_all_at(channel.reader->fd.get(), buffer, size, static_cast<off_t>(offset));
  if (got < 0) raise_failure(failure_codes::disk_media_error);
  return static_cast<std::size_t>(got);
}

std::string read_line(int number) {
  return with_source(number, [](CharSource& source) { return read_source_line(source); });
}

namespace {

// Reused so that writing a number allocates nothing once the buffer has grown.
std::string& item_scratch() {
  thread_local std::string scratch;
  return scratch;
}

// The characters of a line being built; its size only grows, and the line's length is kept apart.
std::string& line_buffer() {
  thread_local std::string line;
  return line;
}

// Writes the text of an item into `line` at `at` (growing it when it has no room); returns the end.
std::size_t write_item_text(std::string& line, std::size_t at, const Item& item) {
  const auto* text = std::get_if<std::string_view>(&item);
  const std::size_t room = text ? text->size() : number_text_room + 1;
  if (line.size() < at + room) line.resize(std::max(2 * line.size(), at + room));
  char* const start = line.data() + at;
  if (text) {
    text->copy(start, text->size());
    return at + text->size();
  }
  char* end = std::visit(
      [&](auto value) {
        if constexpr (std::is_same_v<decltype(value), std::string_view>) return start;
        else return write_number_text(start, value);
      },
      item);
  *end++ = ' ';
  return static_cast<std::size_t>(end - line.data());
}

}  // namespace

void put_item(OutputChannel out, const Item& item, bool ends_line) {
  std::string& scratch = item_scratch();
  put_text(out, item_text(item, scratch), ends_line);
}

void put_line(OutputChannel out, std::initializer_list<Item> items) {
  std::string& scratch = item_scratch();
  if (writes_disk_file(out)) {
    // The whole line as one text (every plotter line of a plot file comes here), built in place in
    // a buffer that only grows: the number texts are written straight into it.
    std::string& line = line_buffer();
    std::size_t length = 0;
    for (const Item& item : items) length = write_item_text(line, length, item);
    put_text(out, std::string_view(line.data(), length), true);
    return;
  }
  for (const Item& item : items) put_text(out, item_text(item, scratch), false);
  put_text(out, {}, true);
}

void format_line(std::initializer_list<Item> items, std::string& line) {
  std::size_t length = 0;
  for (const Item& item : items) length = write_item_text(line, length, item);
  line.resize(length);
}

void end_line(OutputChannel out) { put_text(out, {}, true); }

void put_picture(OutputChannel out, std::string_view picture, double value) {
  std::string text = picture_text(picture, value);
  put_text(out, text, true);
}

}  // namespace mapsheet::textio
