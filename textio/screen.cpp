#include "textio/screen.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace mapsheet::textio {
namespace {

constexpr int stdout_fd = 1;
constexpr char bell = '\a';
constexpr unsigned char first_printable = 32;

int column = 0;

// Every byte reaches standard output before the call returns, so a prompt is visible before the
// program waits and a transcript stays in step with the devices. A screen that has gone away (a
// closed pipe, a hung-up terminal) is not a failure of the run: the rest is dropped.
void write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(stdout_fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd ready{stdout_fd, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    } else {
      return;
    }
  }
}

}  // namespace

void screen_write(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / screen_width + 1);
  for (char c : text) {
    out += c;
    if (static_cast<unsigned char>(c) < first_printable) continue;  // control bytes take no column
    if (++column == screen_width) {
      out += '\n';
      column = 0;
    }
  }
  write_all(out);
}

void screen_new_line() {
  write_all("\n");
  column = 0;
}

int screen_column() { return column; }

void screen_beep() { write_all(std::string_view(&bell, 1)); }

void screen_send(std::string_view bytes) { write_all(bytes); }

void screen_set_column(int new_column) { column = new_column % screen_width; }

}  // namespace mapsheet::textio
