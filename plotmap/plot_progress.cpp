#include "plotmap/plot_progress.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "plotmap/plot_geometry.h"
#include "serial/clock.h"
#include "serial/serial_options.h"
#include "textio/channels.h"
#include "textio/host_names.h"
#include "textio/screen.h"
#include "textio/system_calls.h"

namespace mapsheet::plotmap {
namespace {

constexpr int standard_error = 2;
constexpr std::int64_t redraw_interval_ms = 250;
constexpr int start_bits = 1;
constexpr int seconds_per_minute = 60;
constexpr int seconds_per_hour = 3600;
constexpr double mm_per_inch = 25.4;
constexpr double percent = 100.0;
constexpr double smallest_share_for_estimate = 0.01;  // before 1 % read the estimate says little
// Save the cursor, go to the bottom line and clear it; the text; bring the cursor back.
constexpr std::string_view save_and_go_to_row = "\x1b" "7\x1b[%d;1H\x1b[2K";
constexpr std::string_view restore_cursor = "\x1b" "8";

// A display that cannot be written is not worth failing the plot for: the rest is dropped.
void write_to(int fd, std::string_view text) { textio::write_all(fd, text); }

bool is_terminal(int fd) { return textio::system_calls().isatty(fd) == 1; }

int terminal_rows(int fd) {
  winsize size{};
  if (textio::system_calls().ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return 24;
  return size.ws_row;
}

void write_bottom_line(int fd, std::string_view text) {
  char move[32];
  std::snprintf(move, sizeof move, save_and_go_to_row.data(), terminal_rows(fd));
  write_to(fd, std::string(move) + std::string(text) + std::string(restore_cursor));
}

// Bits on the line per character: the start bit, the data bits, a parity bit unless none, the stop
// bits.
int bits_per_character(const serial::SerialSettings& settings) {
  return start_bits + settings.data_bits + (settings.parity == serial::Parity::none ? 0 : 1) + settings.stop_bits;
}

std::string duration_text(double seconds) {
  const auto whole = static_cast<long long>(std::ceil(std::max(seconds, 0.0)));
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / seconds_per_hour,
                whole % seconds_per_hour / seconds_per_minute, whole % seconds_per_minute);
  return text;
}

}  // namespace

std::string progress_text(const textio::DeviceCounts& counts, int bits_per_second, double characters_per_second,
                          const std::optional<FileSetShare>& share) {
  const std::uint64_t unsent = std::min(counts.unsent, counts.written);
  const auto seconds_for = [&](double bytes) { return characters_per_second > 0 ? bytes / characters_per_second : 0; };
  char text[256];
  int length = std::snprintf(text, sizeof text, "plotter: %llu bytes sent, %llu queued, %s left at %d baud",
                             static_cast<unsigned long long>(counts.written - unsent),
                             static_cast<unsigned long long>(unsent),
                             duration_text(seconds_for(static_cast<double>(unsent))).c_str(), bits_per_second);
  if (share && share->read >= smallest_share_for_estimate && length > 0 && length < static_cast<int>(sizeof text)) {
    const double read = std::min(share->read, 1.0);
    const double still_to_write = static_cast<double>(share->written) * (1 - read) / read;
    std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "; %s %.0f %% read, about %s left for it",
                  share->name.c_str(), std::floor(read * percent),
                  duration_text(seconds_for(still_to_write + static_cast<double>(unsent))).c_str());
  }
  return text;
}

std::string plot_file_summary(std::string_view name, std::uint64_t bytes, std::uint64_t instructions, double width_in,
                              double height_in) {
  char text[200];
  std::snprintf(text, sizeof text, "plot file %.*s: %llu bytes, %llu instructions, %.2f by %.2f in (%.1f by %.1f mm)",
                static_cast<int>(name.size()), name.data(), static_cast<unsigned long long>(bytes),
                static_cast<unsigned long long>(instructions), width_in, height_in, width_in * mm_per_inch,
                height_in * mm_per_inch);
  return text;
}

std::shared_ptr<PlotProgress> start_progress(std::string_view port_options) {
  if (!is_terminal(standard_error)) return nullptr;
  auto progress = std::make_shared<PlotProgress>();
  progress->terminal_fd = standard_error;
  try {
    const serial::SerialSettings settings = serial::parse_serial_options(port_options);
    progress->bits_per_second = settings.speed;
    progress->characters_per_second = static_cast<double>(settings.speed) / bits_per_character(settings);
  } catch (...) {
    return nullptr;  // the port's open reports its own options
  }
  return progress;
}

void show_progress(PlotProgress& progress, int channel, bool now) {
  const std::int64_t time = serial::steady_clock().now_ms();
  if (!now && time < progress.next_show_ms) return;
  progress.next_show_ms = time + redraw_interval_ms;
  const textio::DeviceCounts counts = textio::device_counts(channel);
  std::optional<FileSetShare> share;
  // Only while the file set's channel is open: asking a closed one would raise a failure, and
  // under an armed trap that would pass for the posting's own.
  if (progress.input && progress.input->size > 0 && textio::channel_is_open(progress.input->channel)) {
    const double read = static_cast<double>(textio::channel_position(progress.input->channel)) /
                        static_cast<double>(progress.input->size);
    share = FileSetShare{progress.input->name, read,
                         counts.written - std::min(counts.written, progress.input->written_at_start)};
  }
  write_bottom_line(progress.terminal_fd,
                    progress_text(counts, progress.bits_per_second, progress.characters_per_second, share));
}

void end_progress(PlotProgress& progress) {
  progress.input.reset();
  write_bottom_line(progress.terminal_fd, "");
}

void follow_file_set(PlotProgress& progress, std::string_view name, int channel, int output_channel) {
  std::error_code error;
  const auto size = std::filesystem::file_size(textio::host_path(textio::parse_disk_file_name(name)), error);
  if (error) return;
  progress.input = FileSetInput{std::string(name), channel, static_cast<std::uint64_t>(size),
                                textio::device_counts(output_channel).written};
  progress.next_show_ms = 0;  // the file set's first line shows its share at once
}

bool wants_plot_file_summary() { return is_terminal(standard_error); }

void show_plot_file_summary(std::string_view name, std::uint64_t instructions, const PlotGeometry& geometry) {
  struct stat info {};
  if (textio::system_calls().stat(textio::host_path(textio::parse_disk_file_name(name)).c_str(), &info) != 0) return;
  const double width_in = (geometry.window_high.x - geometry.window_low.x) / plotter_units_per_inch;
  const double height_in = (geometry.window_high.y - geometry.window_low.y) / plotter_units_per_inch;
  // The screen's own column is left as it is: the line starts and ends itself on the terminal.
  write_to(standard_error,
           std::string(textio::screen_column() != 0 ? "\r\n" : "") +
               plot_file_summary(name, static_cast<std::uint64_t>(info.st_size), instructions, width_in, height_in) +
               "\r\n");
}

}  // namespace mapsheet::plotmap
