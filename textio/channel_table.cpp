#include "textio/channel_table.h"

#include "textio/failure.h"

namespace mapsheet::textio {

ChannelTable::ChannelTable() {
  for (int port = 0; port < printer_ports; ++port) printers[port].number = port + 1;
}

ChannelTable::~ChannelTable() {
  for (auto& channel : numbered) {
    if (!channel || !channel->writer) continue;
    try {
      close_text_writer(*channel->writer);
    } catch (...) {
      // Nothing can be reported this late.
    }
  }
}

ChannelTable& channel_table() {
  static ChannelTable channels;
  return channels;
}

bool channel_in_range(int number) { return number >= first_channel && number <= last_channel; }

Channel& open_numbered(int number) {
  if (!channel_in_range(number) || !channel_table().numbered[number]) raise_failure(failure_codes::bad_file_number);
  return *channel_table().numbered[number];
}

}  // namespace mapsheet::textio
