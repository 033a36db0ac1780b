// tablet_sim: a digitizer tablet on a pseudo-terminal, for tests, demos and operator training.
//
//   tablet_sim [--baud N] [--link PATH] SCRIPT
//
// Creates a pseudo-terminal, prints the path of its terminal side on the first line of standard
// output (give it to digitize as MAPSHEET_COM2), waits until a program has opened that side and set
// it up, then sends one tablet report per script line, each ended by CR. It then stays until the
// program closes the port (or until it is interrupted), so the program never sees a hang-up early.
//
// Script lines (a trailing CR on a line, from a file edited on DOS, is ignored):
//   1 01000 01000     a report, sent as it stands: key, X count, separator, Y count
//   (empty line)      an empty report: CR alone
//   ~pause SECONDS    waits before the next line (fractions allowed)
//   ~crlf / ~cr       ends the following reports with CR LF / with CR alone (the default)
//   ~bytes TEXT       sends TEXT with no line end; \r \n \t \\ and \xHH stand for those bytes
//   ~~TEXT            a report that starts with "~TEXT"
//   ~# ...            a comment
// --baud N paces the bytes as a tablet at N bits per second would (10 bits a character); the
// default 0 sends as fast as the port takes them. --link PATH also makes PATH a symbolic link to
// the terminal side, for a fixed name in MAPSHEET_COM2.
//
// Exit status: 0 after the program closed the port or on an interrupt, 2 for a bad command line or
// script, 1 when the pseudo-terminal fails.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "mapsheet_version.h"
#include "textio/program.h"
#include "tools/simulated_terminal.h"
#include "tools/tool_options.h"

namespace mapsheet::tools {
namespace {


volatile sig_atomic_t interrupted = 0;
void on_interrupt(int) { interrupted = 1; }

// One step of the script.
struct Step {
  enum class Kind { send, pause, line_end_crlf, line_end_cr } kind;
  std::string bytes;      // send: the bytes; reports carry no line end yet
  bool is_report = false; // send: add the current line end
  double seconds = 0;     // pause
};

struct Options {
  long baud = 0;
  std::string link;
  std::string script;
};

constexpr textio::CommandLine command_line{
    .name = "tablet_sim",
    .version = version,
    .operands = "[--baud N] [--link PATH] SCRIPT",
    .help = "A digitizer tablet on a pseudo-terminal: prints the terminal's path (for MAPSHEET_COM2), then\n"
            "sends one tablet report per script line once a program has opened and set up the port.\n"
            "  --baud N     pace the bytes as a tablet at N baud would (default: as fast as the port takes them)\n"
            "  --link PATH  also make PATH a symbolic link to the terminal\n"
            "Exit status: 0 after the program closed the port, 1 when the pseudo-terminal fails, 2 for a bad\n"
            "command line or script. See tablet_sim(1).\n",
};

[[noreturn]] void usage_failure(const std::string& message) {
  std::exit(textio::report_usage_error(command_line, message));
}

Options parse_options(const ToolArguments& arguments) {
  Options options;
  for (const auto& [name, value] : arguments.options) {
    if (name == "--link") {
      options.link = value;
      continue;
    }
    const std::optional<long> baud = number_of<long>(value);
    if (!baud || *baud < 0) usage_failure("bad --baud value: " + std::string(value));
    options.baud = *baud;
  }
  if (arguments.operands.empty()) usage_failure("no script given");
  if (arguments.operands.size() > 1) usage_failure("unexpected argument: " + std::string(arguments.operands[1]));
  options.script = arguments.operands[0];
  return options;
}

std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case 'x': {
        if (i + 2 >= text.size()) return std::nullopt;
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        if (error != std::errc{} || end != text.data() + i + 3) return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

std::vector<Step> parse_script(std::istream& in) {
  std::vector<Step> steps;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto bad = [&](const std::string& why) {
      usage_failure("script line " + std::to_string(number) + ": " + why);
    };
    if (!line.starts_with('~')) {
      steps.push_back({Step::Kind::send, line, true, 0});
    } else if (line.starts_with("~~")) {
      steps.push_back({Step::Kind::send, line.substr(1), true, 0});
    } else if (line.starts_with("~#")) {
      continue;
    } else if (line == "~crlf") {
      steps.push_back({Step::Kind::line_end_crlf, {}, false, 0});
    } else if (line == "~cr") {
      steps.push_back({Step::Kind::line_end_cr, {}, false, 0});
    } else if (line.starts_with("~pause ")) {
      char* end = nullptr;
      const std::string value = line.substr(7);
      const double seconds = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || !(seconds >= 0) || seconds > 86400) bad("bad pause: " + value);
      steps.push_back({Step::Kind::pause, {}, false, seconds});
    } else if (line.starts_with("~bytes ")) {
      const auto bytes = unescape(std::string_view(line).substr(7));
      if (!bytes) bad("bad escape in ~bytes");
      steps.push_back({Step::Kind::send, *bytes, false, 0});
    } else {
      bad("unknown directive: " + line);
    }
  }
  return steps;
}

void pause_for(double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!interrupted && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

int run(int argc, char** argv) {
  const ToolArguments arguments = read_tool_arguments(argc, argv, command_line, {"--baud", "--link"});
  if (arguments.finished) return *arguments.finished;
  const Options options = parse_options(arguments);
  std::vector<Step> steps;
  if (options.script == "-") {
    steps = parse_script(std::cin);
  } else {
    std::ifstream file(options.script, std::ios::binary);
    if (!file) usage_failure("cannot read script " + options.script);
    steps = parse_script(file);
  }

  catch_end_signals(on_interrupt);
  const std::optional<SimulatedTerminal> terminal = open_simulated_terminal("tablet_sim");
  if (!terminal) return 1;
  const int master = terminal->master;
  if (!watch_port_set_up("tablet_sim", master)) return 1;
  if (!announce_terminal("tablet_sim", terminal->path, options.link)) return 1;

  if (!wait_for_port_set_up(master, interrupted)) return 0;
  std::string line_end = "\r";
  for (const Step& step : steps) {
    if (interrupted) break;
    switch (step.kind) {
      case Step::Kind::line_end_crlf: line_end = "\r\n"; break;
      case Step::Kind::line_end_cr: line_end = "\r"; break;
      case Step::Kind::pause: pause_for(step.seconds); break;
      case Step::Kind::send:
        if (!write_to_port(master, step.is_report ? step.bytes + line_end : step.bytes, options.baud, interrupted)) {
          std::perror("tablet_sim: write");
          return 1;
        }
        break;
    }
  }
  wait_for_close(master, interrupted);
  if (!options.link.empty()) ::unlink(options.link.c_str());
  return 0;
}

}  // namespace
}  // namespace mapsheet::tools

int main(int argc, char** argv) { return mapsheet::tools::run(argc, argv); }
