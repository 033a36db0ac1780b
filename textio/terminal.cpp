#include "textio/terminal.h"

#include <termios.h>

#include <cerrno>

#include "textio/break_watch.h"
#include "textio/system_calls.h"

namespace mapsheet::textio {
namespace {

constexpr int stdin_fd = 0;
constexpr int stdout_fd = 1;
constexpr std::size_t input_chunk = 4096;
// A plain input line longer than this is cut (an entry keeps 255 characters anyway); the rest of
// it up to its LF is dropped, so a file without line ends cannot exhaust memory.
constexpr std::size_t longest_kept_line = 4096;

std::optional<termios> settings_at_start;

// Bytes read from standard input but not yet taken: lines and keys share one reader, so nothing
// typed ahead is lost between an entry and a key wait.
std::string input_buffer;
std::size_t input_taken = 0;
bool input_ended = false;

// Fills the buffer with what standard input has, waiting at most timeout_ms. False when nothing
// came in that time or the input has ended.
bool fill_input(int timeout_ms) {
  if (input_ended) return false;
  for (;;) {
    check_break();
    pollfd fds[2] = {{stdin_fd, POLLIN, 0}, {break_fd(), POLLIN, 0}};  // poll skips a break_fd of -1
    // Not retried here: a signal goes back to the break check at the top.
    const int ready = system_calls().poll(fds, 2, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return false;
    check_break();
    if (ready < 0) {
      input_ended = true;
      return false;
    }
    char chunk[input_chunk];
    const ssize_t n = retry_on_interrupt([&] { return system_calls().read(stdin_fd, chunk, sizeof chunk); });
    if (n < 0 && errno == EAGAIN) continue;
    if (n <= 0) {  // end of file, or EIO from a terminal that hung up
      input_ended = true;
      return false;
    }
    if (input_taken == input_buffer.size()) {
      input_buffer.clear();
      input_taken = 0;
    }
    input_buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
}

// Takes the next byte of standard input if it is `byte` and arrives within timeout_ms; true when it
// was taken. Anything else stays for the next read.
bool take_input_byte_if(unsigned char byte, int timeout_ms) {
  if (input_taken == input_buffer.size() && !fill_input(timeout_ms)) return false;
  if (static_cast<unsigned char>(input_buffer[input_taken]) != byte) return false;
  ++input_taken;
  return true;
}

}  // namespace

bool console_is_terminal() { return system_calls().isatty(stdin_fd) == 1 && system_calls().isatty(stdout_fd) == 1; }

bool screen_is_terminal() { return system_calls().isatty(stdout_fd) == 1; }

void terminal_start() {
  // A run starts with nothing of standard input taken yet (a run repeated in one process, as the
  // fuzz targets do, must not see the bytes or the end of the run before it).
  input_buffer.clear();
  input_taken = 0;
  input_ended = false;
  termios current{};
  if (system_calls().isatty(stdin_fd) == 1 && system_calls().tcgetattr(stdin_fd, &current) == 0) settings_at_start = current;
}

void terminal_restore() noexcept {
  if (settings_at_start) system_calls().tcsetattr(stdin_fd, TCSANOW, &*settings_at_start);
}

RawMode::RawMode() {
  if (!console_is_terminal()) return;
  termios saved{};
  if (system_calls().tcgetattr(stdin_fd, &saved) != 0) return;
  if (!settings_at_start) settings_at_start = saved;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
  raw.c_oflag |= OPOST | ONLCR;  // the screen's "\n" still starts the next line at its left
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  active_ = system_calls().tcsetattr(stdin_fd, TCSANOW, &raw) == 0;
}

// Raw mode lives only while an entry or a key is read; outside it the terminal is as the program
// found it, so a break, a failure or a kill between entries leaves nothing to repair.
RawMode::~RawMode() {
  if (active_ && settings_at_start) system_calls().tcsetattr(stdin_fd, TCSANOW, &*settings_at_start);
}

ByteRead read_input_byte(int timeout_ms) {
  if (input_taken == input_buffer.size() && !fill_input(timeout_ms))
    return {input_ended ? ByteRead::Status::end : ByteRead::Status::timeout, 0};
  return {ByteRead::Status::byte, static_cast<unsigned char>(input_buffer[input_taken++])};
}


void take_line_feed_of_enter() { take_input_byte_if('\n', escape_sequence_wait_ms); }

std::optional<std::string> read_input_line() {
  std::string line;
  bool any = false;
  for (;;) {
    ByteRead read = read_input_byte(-1);
    if (read.status != ByteRead::Status::byte) {
      if (!any) return std::nullopt;
      break;
    }
    any = true;
    if (read.byte == '\n') break;
    if (line.size() < longest_kept_line) line += static_cast<char>(read.byte);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace mapsheet::textio
