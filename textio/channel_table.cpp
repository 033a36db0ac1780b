/*
 * Numbers printer ports from 1 and closes remaining text writers on destruction.
 */
#include "textio/channel_table.h"

namespace mapsheet::textio {

ChannelTable::ChannelTable() {
  for (int port = 0; port < printer_ports; ++port) printers[port].number = port + 1;
}

ChannelTable::~ChannelTable() {
  for (auto& channel : numbered) {
    if (!channel || !channel->writer) continue;
    // Caught per channel, so one failed close does not skip the rest.
    try {
      close_text_writer(*channel->writer);
    } catch (...) {
      // Nothing can be reported this late.
    }
  }
}

}  // namespace mapsheet::textio
