// plotter_sim: an HP-GL pen plotter on a pseudo-terminal, for tests, demos and trying plotmap's
// online output without a plotter.
//
//   plotter_sim [--reply N] [--link PATH] RECORDING
//
// Creates a pseudo-terminal, prints the path of its terminal side on the first line of standard
// output (give it to plotmap as MAPSHEET_COM1), and records every byte it receives into RECORDING
// (replaced if it exists) as it arrives. Each buffer-size request ESC . L is answered with the
// number N (default 1024) and a CR, as the plotter does. The plotter keeps its terminal side open
// itself, so the program may open and close the port as often as it likes; it ends once the pen has
// been put away ("SP0 ;" and CR) and nothing more arrived for a moment, or on an interrupt.
// --link PATH also makes PATH a symbolic link to the terminal side, for a fixed MAPSHEET_COM1.
//
// Exit status: 0 after the end of a plot or on an interrupt, 2 for a bad command line, 1 when the
// pseudo-terminal or the recording fails.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "mapsheet_version.h"
#include "textio/program.h"
#include "textio/system_calls.h"
#include "tools/simulated_terminal.h"
#include "tools/tool_options.h"

namespace mapsheet::tools {
namespace {

constexpr std::string_view buffer_size_request = "\x1b.L";
constexpr std::string_view pen_put_away = "SP0 ;\r";
constexpr int default_buffer_size = 1024;
constexpr int poll_step_ms = 50;
constexpr int idle_polls_after_plot = 6;  // 300 ms of quiet after "SP0 ;" ends the plot
constexpr std::size_t longest_pattern = 8;

volatile sig_atomic_t interrupted = 0;
void on_interrupt(int) { interrupted = 1; }

struct Options {
  int reply = default_buffer_size;
  std::string link;
  std::string recording;
};

constexpr textio::CommandLine command_line{
    .name = "plotter_sim",
    .version = version,
    .operands = "[--reply N] [--link PATH] RECORDING",
    .help = "An HP-GL pen plotter on a pseudo-terminal: prints the terminal's path (for MAPSHEET_COM1),\n"
            "records every byte it receives into RECORDING and answers the buffer-size request; it ends\n"
            "once the pen has been put away.\n"
            "  --reply N    the buffer size it answers (default 1024)\n"
            "  --link PATH  also make PATH a symbolic link to the terminal\n"
            "Exit status: 0 after the end of a plot, 1 when the pseudo-terminal or the recording fails, 2 for\n"
            "a bad command line. See plotter_sim(1).\n",
};

[[noreturn]] void usage_failure(const std::string& why) { std::exit(textio::report_usage_error(command_line, why)); }

Options parse_options(const ToolArguments& arguments) {
  Options options;
  for (const auto& [name, value] : arguments.options) {
    if (name == "--link") {
      options.link = value;
      continue;
    }
    const std::optional<int> reply = number_of<int>(value);
    if (!reply || *reply < 0) usage_failure("bad reply: " + std::string(value));
    options.reply = *reply;
  }
  if (arguments.operands.empty()) usage_failure("no recording file");
  if (arguments.operands.size() > 1) usage_failure("unexpected argument: " + std::string(arguments.operands[1]));
  options.recording = arguments.operands[0];
  return options;
}

int run(int argc, char** argv) {
  const ToolArguments arguments = read_tool_arguments(argc, argv, command_line, {"--reply", "--link"});
  if (arguments.finished) return *arguments.finished;
  const Options options = parse_options(arguments);

  catch_end_signals(on_interrupt);

  std::ofstream recording(options.recording, std::ios::binary | std::ios::trunc);
  if (!recording) {
    std::perror(("plotter_sim: " + options.recording).c_str());
    return 1;
  }
  const std::optional<SimulatedTerminal> terminal = open_simulated_terminal("plotter_sim");
  if (!terminal) return 1;
  const int master = terminal->master;
  // Held open for the whole run: a program closing the port is no hang-up, and nothing the
  // plotter answers is echoed before the program has set the port to raw mode.
  const int own_side = ::open(terminal->path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (own_side < 0) {
    std::perror("plotter_sim: terminal side");
    return 1;
  }
  termios raw{};
  ::tcgetattr(own_side, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(own_side, TCSANOW, &raw);
  if (!announce_terminal("plotter_sim", terminal->path, options.link)) return 1;

  const std::string reply = std::to_string(options.reply) + "\r";
  std::string recent;  // the last bytes received, to find the patterns across reads
  bool plot_finished = false;
  int idle_polls = 0;
  int status = 0;
  while (!interrupted) {
    pollfd watched{master, POLLIN, 0};
    if (::poll(&watched, 1, poll_step_ms) <= 0) {
      if (plot_finished && ++idle_polls >= idle_polls_after_plot) break;
      continue;
    }
    char chunk[4096];
    const ssize_t n = ::read(master, chunk, sizeof chunk);
    if (n <= 0) continue;
    idle_polls = 0;
    recording.write(chunk, n);
    recording.flush();
    if (!recording) {
      std::perror("plotter_sim: recording");
      status = 1;
      break;
    }
    for (ssize_t i = 0; i < n; ++i) {
      recent += chunk[i];
      if (recent.size() > longest_pattern) recent.erase(0, recent.size() - longest_pattern);
      if (recent.ends_with(buffer_size_request)) {
        if (const int error = textio::write_all(master, reply); error != 0) {
          errno = error;
          std::perror("plotter_sim: reply");
          status = 1;
        }
      }
      if (recent.ends_with(pen_put_away)) plot_finished = true;
    }
  }
  if (!options.link.empty()) ::unlink(options.link.c_str());
  ::close(own_side);
  ::close(master);
  return status;
}

}  // namespace
}  // namespace mapsheet::tools

int main(int argc, char** argv) { return mapsheet::tools::run(argc, argv); }
