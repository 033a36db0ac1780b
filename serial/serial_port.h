#pragma once
// The seam under a serial channel: a port that is configured, raises its control lines, reports
// its handshake lines, delivers received characters into the channel's receive buffer and sends one
// character at a time. The host tty port and the simulated port implement it; the channel logic
// above it (buffers, flags, waits, time-outs, failures) is the same for both.

#include "serial/receive_buffer.h"
#include "serial/serial_options.h"

namespace mapsheet::serial {

// The handshake lines a port reports; a port without modem-control lines reports all of them up.
struct ModemLines {
  bool cts = true;
  bool dsr = true;
  bool cd = true;
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Sets speed, parity, data and stop bits, discards characters already waiting, raises DTR (and
  // RTS unless rts_low) and from then on delivers every received character into `buffer` (from a
  // thread of its own or from the test driving it). Raises 68 when the device refuses the settings.
  virtual void start(const SerialSettings& settings, ReceiveBuffer& buffer) = 0;
  // The handshake lines now. Called from the program and from the sending thread; never throws.
  virtual ModemLines modem_lines() = 0;
  // Sends one character, returning once the port has taken it with nothing left queued ahead of
  // the next, so that the lines looked at between characters pace the output; called only by the
  // sending thread. Returns false when the device is gone (unplugged, hung up) and the character
  // is lost; returns early once interrupt_transmit() was called. Never throws.
  virtual bool transmit(char c) = 0;
  // Characters taken by transmit() that have not left the port yet (0 when it cannot tell).
  virtual int unsent_count() = 0;
  // Makes a transmit() that waits on the device give up; the sending thread is then joined.
  virtual void interrupt_transmit() = 0;
  // Lowers DTR and RTS, stops reception and releases the device. Never throws.
  virtual void stop() noexcept = 0;
};

}  // namespace mapsheet::serial
