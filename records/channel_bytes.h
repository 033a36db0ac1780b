#pragma once
// A disk channel's file as a byte source, read through the text layer's system calls: the
// programs' readers of the record files (records/record_readers.h) over a channel they opened.

#include "records/byte_source.h"
#include "textio/channels.h"

namespace mapsheet::records {

struct ChannelBytes final : ByteSource {
  // Disk channel `number`, open for reading; it must stay open while this is read.
  explicit ChannelBytes(int number) : number(number) {}
  // Raises 72 when the read fails (52 when the channel is no longer a disk channel).
  std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t size) override {
    return textio::read_channel_bytes(number, offset, buffer, size);
  }
  int number;
};

}  // namespace mapsheet::records
