// The body of a screen tablet's POST /api/report, as any local program may send it: any bytes. Only
// a JSON object with a cursor key and a position whose counts fit five digits is sent, and then as
// one whole report (key, five digits, comma, five digits, CR); everything else is refused with 400
// or 422 and sends nothing.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "screen/tablet_counts.h"
#include "screen/tablet_server.h"

namespace {

namespace screen = mapsheet::screen;

// The port: a pipe whose far end is read back after each body.
struct Port {
  int read_end = -1;
  int write_end = -1;
  Port() {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK) != 0) std::abort();
    read_end = ends[0];
    write_end = ends[1];
  }
};

std::string drained(int fd) {
  std::string bytes;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  return bytes;
}

bool is_report(const std::string& bytes) {
  if (bytes.size() != 13 || !screen::is_cursor_key(bytes.substr(0, 1)) || bytes[6] != ',' || bytes[12] != '\r') return false;
  for (std::size_t i : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11})
    if (bytes[i] < '0' || bytes[i] > '9') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Port port;
  static screen::TabletSession session;
  session.scan.geometry = {13000, 16000, 600, 600};
  session.port_master = port.write_end;
  session.port = screen::PortState::open;
  const screen::Response answer = screen::send_report(session, std::string(reinterpret_cast<const char*>(data), size));
  const std::string sent = drained(port.read_end);
  if (answer.status == 200) {
    if (!is_report(sent)) std::abort();
  } else if (!sent.empty() || (answer.status != 400 && answer.status != 422)) {
    std::abort();
  }
  // The list of what was sent stays small across runs.
  if (session.reports.size() > 1000) session.reports.clear();
  return 0;
}
