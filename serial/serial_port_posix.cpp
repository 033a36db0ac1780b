#include "serial/serial_port_posix.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string_view>
#include <thread>
#include <utility>

#include "serial/error_marks.h"
#include "serial/event_signal.h"
#include "serial/quiet_thread.h"
#include "textio/failure.h"
#include "textio/file_descriptor.h"
#include "textio/system_calls.h"

namespace mapsheet::serial {
namespace {

// How long the receiving thread leaves a hung-up device alone before it looks again.
constexpr int hangup_retry_ms = 200;
constexpr std::size_t read_chunk = 256;

speed_t speed_code(int speed) {
  switch (speed) {
    case 75: return B75;
    case 110: return B110;
    case 150: return B150;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    default: return B300;
  }
}

tcflag_t size_flag(int data_bits) {
  switch (data_bits) {
    case 8: return CS8;
    case 7: return CS7;
    case 6: return CS6;
    default: return CS5;  // 4 data bits go out as 5-bit words
  }
}

tcflag_t parity_flags(Parity parity) {
  switch (parity) {
    case Parity::none: return 0;
    case Parity::even: return PARENB;
    case Parity::odd: return PARENB | PARODD;
    case Parity::mark: return PARENB | PARODD | CMSPAR;
    case Parity::space: return PARENB | CMSPAR;
  }
  return 0;
}

// How long one character takes on the line (ms, at least 1): start bit, data, parity, stop bits.
int character_time_ms(const SerialSettings& settings) {
  constexpr int ms_per_second = 1000;
  int bits = 1 + std::max(settings.data_bits, 5) + (settings.parity == Parity::none ? 0 : 1) + settings.stop_bits;
  return std::max(1, (bits * ms_per_second + settings.speed - 1) / settings.speed);
}

class HostPort final : public SerialPort {
 public:
  explicit HostPort(textio::FileDescriptor fd) : fd_(std::move(fd)) {}
  ~HostPort() override { stop(); }

  void start(const SerialSettings& settings, ReceiveBuffer& buffer) override {
    termios mode{};
    if (calls().tcgetattr(fd(), &mode) != 0) textio::raise_failure(textio::failure_codes::device_unavailable);
    ::cfmakeraw(&mode);
    mode.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL: the carrier is watched by the channel's own handshake rules, not by the driver.
    mode.c_cflag |= CREAD | CLOCAL | size_flag(settings.data_bits) | parity_flags(settings.parity);
    if (settings.stop_bits == 2) mode.c_cflag |= CSTOPB;
    // INPCK lets the driver flag framing and parity errors; PARMRK marks them in the stream. No
    // other input processing: cfmakeraw leaves IXOFF (and IUCLC, IXANY) as an earlier program set
    // them, and IXOFF would slip stop and start characters into what the instrument receives.
    mode.c_iflag = INPCK | PARMRK;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    ::cfsetispeed(&mode, speed_code(settings.speed));
    ::cfsetospeed(&mode, speed_code(settings.speed));
    if (calls().tcsetattr(fd(), TCSANOW, &mode) != 0) textio::raise_failure(textio::failure_codes::device_unavailable);
    calls().tcflush(fd(), TCIFLUSH);

    // Devices without modem control (pseudo-terminals, some USB adapters) refuse these calls.
    int raise_bits = TIOCM_DTR | (settings.rts_low ? 0 : TIOCM_RTS);
    device_control(TIOCMBIS, &raise_bits);
    if (settings.rts_low) {
      int rts = TIOCM_RTS;
      device_control(TIOCMBIC, &rts);
    }

    character_ms_ = character_time_ms(settings);
    report_parity_ = settings.report_parity_errors;
    parity_none_ = settings.parity == Parity::none;
    has_counts_ = device_control(TIOCGICOUNT, &counts_) == 0;
    buffer_ = &buffer;
    started_ = true;
    receiver_ = start_quiet_thread([this] { run_receiver(); });
  }

  ModemLines modem_lines() override {
    int bits = 0;
    if (device_control(TIOCMGET, &bits) != 0) return ModemLines{};  // no modem lines: all up
    return {(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_CD) != 0};
  }

  bool transmit(char c) override {
    if (interrupted_.load()) return true;
    const int error = textio::write_all(fd(), std::string_view(&c, 1), [this](std::size_t) {
      pollfd entries[2] = {{fd(), POLLOUT, 0}, {interrupt_.fd(), POLLIN, 0}};
      calls().poll(entries, 2, -1);
      return !interrupted_.load();
    });
    if (error == 0) {
      wait_until_driver_sent();
      return true;
    }
    // Interrupted while the driver was full: nothing more is to be sent. Any other error (EIO
    // after a hang-up, ENXIO after an unplug): the device is gone.
    return error == EAGAIN && interrupted_.load();
  }

  // The driver sends what it holds whatever CTS says (its hardware flow control stays off, so that
  // RTS keeps the level the options gave it). Holding the next character back until the driver has
  // passed this one to the UART lets the channel's look at the lines before each character stop the
  // output within the UART's own FIFO, instead of after the kilobytes the driver would buffer.
  void wait_until_driver_sent() {
    for (;;) {
      int pending = 0;
      if (device_control(TIOCOUTQ, &pending) != 0 || pending <= 0 || interrupted_.load()) return;
      pollfd entry{interrupt_.fd(), POLLIN, 0};
      calls().poll(&entry, 1, character_ms_);
    }
  }

  int unsent_count() override {
    int count = 0;
    return device_control(TIOCOUTQ, &count) == 0 ? count : 0;
  }

  void interrupt_transmit() override {
    interrupted_.store(true);
    interrupt_.raise();
  }

  void stop() noexcept override {
    if (!started_ || stopped_) return;
    stopped_ = true;
    int bits = TIOCM_DTR | TIOCM_RTS;
    device_control(TIOCMBIC, &bits);
    stop_receiver_.raise();
    if (receiver_.joinable()) receiver_.join();
  }

 private:
  void run_receiver() {
    bool hung_up = false;
    for (;;) {
      pollfd entries[2] = {{stop_receiver_.fd(), POLLIN, 0}, {fd(), POLLIN, 0}};
      // A hung-up device reports POLLHUP at once, every time: leave it alone for a while.
      int ready = calls().poll(entries, hung_up ? 1 : 2, hung_up ? hangup_retry_ms : -1);
      if (ready < 0) continue;  // EINTR
      if (entries[0].revents & POLLIN) return;
      hung_up = false;
      if (ready == 0) continue;
      if (entries[1].revents & POLLIN) {
        unsigned char chunk[read_chunk];
        const ssize_t n = textio::retry_on_interrupt([&] { return calls().read(fd(), chunk, sizeof chunk); });
        if (n > 0) {
          note_counted_errors();
          for (ssize_t i = 0; i < n; ++i) take_byte(chunk[i]);
          buffer_->notify();
          continue;
        }
        if (n < 0 && errno == EAGAIN) continue;
        hung_up = true;
      } else if (entries[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        hung_up = true;
      }
    }
  }

  // The driver's error counters also catch what the stream does not mark: overruns.
  void note_counted_errors() {
    if (!has_counts_) return;
    serial_icounter_struct now{};
    if (device_control(TIOCGICOUNT, &now) != 0) return;
    bool hard = now.frame != counts_.frame || now.brk != counts_.brk || now.overrun != counts_.overrun ||
                now.buf_overrun != counts_.buf_overrun;
    bool parity = now.parity != counts_.parity;
    counts_ = now;
    if (hard || (parity && report_parity_)) buffer_->mark_line_error();
  }

  void take_byte(unsigned char byte) {
    DecodedChars decoded = marks_.take(byte);
    for (std::size_t i = 0; i < decoded.count; ++i) {
      const ReceivedChar& received = decoded.chars[i];
      // With the counters the error was judged above; without them a mark alone cannot tell a
      // parity error from a framing error or a break: with a parity bit and no PE it is let pass.
      buffer_->append(received.c, received.marked && !has_counts_ && (report_parity_ || parity_none_));
    }
  }

  static const textio::SystemCalls& calls() { return textio::system_calls(); }
  int fd() const { return fd_.get(); }
  // Devices without modem control (pseudo-terminals, some USB adapters) refuse some requests: -1.
  int device_control(unsigned long request, void* argument) { return calls().ioctl(fd(), request, argument); }

  textio::FileDescriptor fd_;
  int character_ms_ = 1;
  ReceiveBuffer* buffer_ = nullptr;
  bool started_ = false;
  bool stopped_ = false;
  bool report_parity_ = false;
  bool parity_none_ = false;
  bool has_counts_ = false;
  serial_icounter_struct counts_{};
  ErrorMarkDecoder marks_;
  std::atomic<bool> interrupted_{false};
  EventSignal interrupt_;
  EventSignal stop_receiver_;
  std::thread receiver_;
};

}  // namespace

std::unique_ptr<SerialPort> open_host_port(const std::string& path) {
  textio::FileDescriptor fd(textio::system_calls().open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK, 0));
  if (!fd.is_open() || textio::system_calls().isatty(fd.get()) != 1)
    textio::raise_failure(textio::failure_codes::device_unavailable);
  return std::make_unique<HostPort>(std::move(fd));
}

}  // namespace mapsheet::serial
