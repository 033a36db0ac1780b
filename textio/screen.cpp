#include "textio/screen.h"

#include <string>

#include "textio/system_calls.h"

namespace mapsheet::textio {
namespace {

constexpr int stdout_fd = 1;
constexpr char bell = '\a';
constexpr unsigned char first_printable = 32;

int column = 0;

// Every byte reaches standard output before the call returns, so a prompt is visible before the
// program waits and a transcript stays in step with the devices. A screen that has gone away (a
// closed pipe, a hung-up terminal) is not a failure of the run: the rest is dropped.
void send(std::string_view bytes) {
  write_all(stdout_fd, bytes, [](std::size_t) {
    pollfd ready{stdout_fd, POLLOUT, 0};
    system_calls().poll(&ready, 1, -1);
    return true;
  });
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
  send(out);
}

void screen_new_line() {
  send("\n");
  column = 0;
}

int screen_column() { return column; }

void screen_beep() { send(std::string_view(&bell, 1)); }

void screen_send(std::string_view bytes) { send(bytes); }

void screen_set_column(int new_column) { column = new_column % screen_width; }

}  // namespace mapsheet::textio
