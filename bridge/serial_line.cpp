#include "bridge/serial_line.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serial/device_access.h"

namespace mapsheet::bridge {
namespace {

speed_t speed_code(long speed) {
  switch (speed) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
  }
}

}  // namespace

double character_seconds(const LineSettings& settings) {
  const int bits = 1 + settings.data_bits + (settings.parity == 'N' ? 0 : 1) + settings.stop_bits;
  return static_cast<double>(bits) / static_cast<double>(settings.speed);
}

bool is_line_speed(long speed) { return speed_code(speed) != B0; }

int open_serial_line(const std::string& path, const LineSettings& settings, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == EACCES || error == EPERM)
      why = path + ": permission denied: " + serial::group_access_remedy(path);
    else if (error == ENOENT)
      why = path + ": no such device: list the serial ports with ls -l /dev/serial/by-id/ /dev/ttyS*";
    else
      why = path + ": " + std::strerror(error);
    return -1;
  }
  termios line{};
  if (::tcgetattr(fd, &line) != 0) {
    why = path + ": not a serial port (" + std::strerror(errno) + ")";
    ::close(fd);
    return -1;
  }
  ::cfmakeraw(&line);
  line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  line.c_cflag |= CLOCAL | CREAD | (settings.data_bits == 7 ? CS7 : CS8);
  if (settings.parity != 'N') line.c_cflag |= PARENB | (settings.parity == 'O' ? PARODD : 0);
  if (settings.stop_bits == 2) line.c_cflag |= CSTOPB;
  // With parity, a character received with a parity or framing error reads as NUL (not dropped,
  // which would close up the digits around it): its report line then fails the layout instead of
  // carrying a wrong count.
  if (settings.parity != 'N') line.c_iflag |= INPCK;
  ::cfsetispeed(&line, speed_code(settings.speed));
  ::cfsetospeed(&line, speed_code(settings.speed));
  line.c_cc[VMIN] = 0;
  line.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &line) != 0) {
    why = path + ": cannot set " + std::to_string(settings.speed) + " baud, parity " + settings.parity + ", " +
          std::to_string(settings.data_bits) + " bits (" + std::strerror(errno) + ")";
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace mapsheet::bridge
