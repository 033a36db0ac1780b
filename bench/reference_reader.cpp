// The floor of plotmap's posting: reads a point-record file and an area-record file line by line
// straight from a read buffer (line ends found with memchr), splits every line into its fields at
// the commas and every field into its numbers, and reads each number with std::from_chars. It does
// nothing with them but sum them, so any posting of the same files takes at least this long.
//
//   reference_reader POINT_FILE AREA_FILE [COORDINATE_FILE]
//
// With COORDINATE_FILE it also writes each position it read (a line holding six numbers or more:
// the last six are degrees, minutes and seconds of latitude and west longitude) as "longitude
// latitude" in decimal degrees, east positive: the same coordinates as text for the proj command.

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t buffer_size = 1 << 16;
constexpr int numbers_per_position = 6;
constexpr double minutes_per_degree = 60;
constexpr double seconds_per_degree = 3600;

struct Totals {
  double sum = 0;
  long lines = 0;
  long fields = 0;
  long numbers = 0;
};

bool is_number_start(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// The numbers of one field, summed; the last six kept for a coordinate line.
void read_field(const char* at, const char* end, Totals& totals, std::vector<double>& numbers) {
  ++totals.fields;
  while (at != end) {
    if (!is_number_start(*at)) {
      ++at;
      continue;
    }
    double value = 0;
    const auto read = std::from_chars(at, end, value);
    if (read.ptr == at) {
      ++at;
      continue;
    }
    at = read.ptr;
    totals.sum += value;
    ++totals.numbers;
    numbers.push_back(value);
  }
}

void write_position(const std::vector<double>& numbers, std::FILE* coordinates) {
  if (!coordinates || numbers.size() < numbers_per_position) return;
  const double* p = numbers.data() + numbers.size() - numbers_per_position;
  const double latitude = p[0] + p[1] / minutes_per_degree + p[2] / seconds_per_degree;
  const double west_longitude = p[3] + p[4] / minutes_per_degree + p[5] / seconds_per_degree;
  std::fprintf(coordinates, "%.9f %.9f\n", -west_longitude, latitude);
}

void read_line(const char* at, const char* end, Totals& totals, std::vector<double>& numbers, std::FILE* coordinates) {
  ++totals.lines;
  numbers.clear();
  for (;;) {
    const char* comma = static_cast<const char*>(std::memchr(at, ',', static_cast<std::size_t>(end - at)));
    read_field(at, comma ? comma : end, totals, numbers);
    if (!comma) break;
    at = comma + 1;
  }
  write_position(numbers, coordinates);
}

// Every CR LF line of the file, up to its end mark.
bool read_file(const char* name, Totals& totals, std::FILE* coordinates) {
  const int file = ::open(name, O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    std::perror(name);
    return false;
  }
  std::vector<char> buffer(buffer_size);
  std::vector<double> numbers;
  std::size_t kept = 0;  // the start of a line that the last read cut, moved to the front
  bool ended = false;
  while (!ended) {
    const ssize_t got = ::read(file, buffer.data() + kept, buffer.size() - kept);
    if (got <= 0) break;
    const char* at = buffer.data();
    const char* end = buffer.data() + kept + got;
    for (;;) {
      const char* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
      if (!lf) break;
      const char* line_end = lf > at && lf[-1] == '\r' ? lf - 1 : lf;
      if (line_end > at && *at == '\x1a') {
        ended = true;
        break;
      }
      read_line(at, line_end, totals, numbers, coordinates);
      at = lf + 1;
    }
    kept = static_cast<std::size_t>(end - at);
    if (kept > 0 && *at == '\x1a') break;
    std::memmove(buffer.data(), at, kept);
    if (kept == buffer.size()) buffer.resize(buffer.size() * 2);
  }
  ::close(file);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: reference_reader POINT_FILE AREA_FILE [COORDINATE_FILE]\n");
    return 2;
  }
  std::FILE* coordinates = nullptr;
  if (argc == 4 && !(coordinates = std::fopen(argv[3], "w"))) {
    std::perror(argv[3]);
    return 1;
  }
  Totals totals;
  const bool read = read_file(argv[1], totals, coordinates) && read_file(argv[2], totals, coordinates);
  if (coordinates) std::fclose(coordinates);
  if (!read) return 1;
  std::printf("%ld lines, %ld fields, %ld numbers, sum %.6f\n", totals.lines, totals.fields, totals.numbers, totals.sum);
  return 0;
}
