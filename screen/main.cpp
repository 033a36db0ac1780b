// sheet_tablet: a scanned map sheet in a browser page that is digitize's tablet.
//
//   sheet_tablet [--dpi N] [--port P] [--sheet BASE] [--link PATH] SCAN [-- PROGRAM [ARG...]]
//   sheet_tablet --georeference SHEET.DEF --corners XNW,YNW,XSW,YSW,XSE,YSE,XNE,YNE [--dpi N] SCAN OUT.tif
//
// Offers a pseudo-terminal as tablet_sim does (its path on the first line of standard output, for
// MAPSHEET_COM2) and serves the page on 127.0.0.1 at the address on the second line, which carries
// the run's token. Each key pressed on the page sends one tablet report at the cross-hair once
// digitize has opened and set up the port; sheet_tablet ends when digitize closes it. With
// `-- PROGRAM`, it starts PROGRAM (digitize) in this terminal with MAPSHEET_COM2 set, once the page
// (or any request with the token) has come, prints the two lines on standard error instead, and
// ends with PROGRAM's exit status.

#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "mapsheet_version.h"
#include "screen/scan_image.h"
#include "screen/scan_registration.h"
#include "screen/sheet_file.h"
#include "screen/tablet_server.h"
#include "textio/failure.h"
#include "textio/program.h"
#include "tools/simulated_terminal.h"
#include "tools/tool_options.h"

namespace mapsheet::screen {
namespace {

volatile sig_atomic_t interrupted = 0;
volatile sig_atomic_t stop_waiting = 0;  // an end signal, or the started program ended
void on_interrupt(int) {
  interrupted = 1;
  stop_waiting = 1;
}
void on_child_end(int) { stop_waiting = 1; }

constexpr int failure_status = 1;

struct Options {
  std::optional<double> dpi;
  int port = 0;
  std::string sheet;
  std::string link;
  std::string georeference;  // the corner file, in the georeference form
  std::string corners;       // its eight counts
  std::vector<std::string> operands;
  std::vector<std::string> program;  // after --
};

constexpr textio::CommandLine command_line{
    .name = "sheet_tablet",
    .version = version,
    .operands = "[--dpi N] [--port P] [--sheet BASE] [--link PATH] SCAN [-- digitize]\n"
                "       sheet_tablet --georeference SHEET.DEF --corners XNW,YNW,XSW,YSW,XSE,YSE,XNE,YNE [--dpi N] SCAN OUT.tif",
    .help = "A scanned map sheet in a browser page that is digitize's tablet: prints the path of a terminal\n"
            "(for MAPSHEET_COM2) and the page's address, then sends one tablet report for each key pressed\n"
            "on the page at its cross-hair, at 1000 counts per inch of the paper.\n"
            "  --dpi N        the scan's pixels per inch, when the file does not say (or says wrong)\n"
            "  --port P       the port on 127.0.0.1 (default: any free one)\n"
            "  --sheet BASE   the base name digitize is given, for the graticule and the GeoTIFF\n"
            "  --link PATH    also make PATH a symbolic link to the terminal\n"
            "  -- digitize    start digitize in this terminal, its tablet the page\n"
            "  --georeference SHEET.DEF --corners ...  write the scan as a GeoTIFF in the sheet's grid\n"
            "Exit status: 0 after digitize closed the port (with --, digitize's own), 1 when the scan, the\n"
            "page, the terminal or the server fails, 2 for a bad command line. See sheet_tablet(1).\n",
};

[[noreturn]] void usage_failure(const std::string& message) { std::exit(textio::report_usage_error(command_line, message)); }

double positive_number(std::string_view option, std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !(value > 0))
    usage_failure("bad " + std::string(option) + " value: " + std::string(text));
  return value;
}

constexpr std::array<std::string_view, 6> value_option_names{"--dpi", "--port", "--sheet", "--link", "--georeference", "--corners"};

// The first "--" that is no option's value, where the program to start follows the scan; argc
// when there is none.
int program_start(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") return i;
    if (std::find(value_option_names.begin(), value_option_names.end(), arg) != value_option_names.end()) ++i;
  }
  return argc;
}

Options parse_options(int argc, char** argv) {
  Options options;
  int split = program_start(argc, argv);
  // "sheet_tablet -- SCAN": the "--" only ends the options (a scan whose name starts with a dash).
  const bool scan_after_split = split < argc &&
                                std::none_of(argv + 1, argv + split, [](const char* arg) { return arg[0] != '-'; }) &&
                                split + 1 < argc;
  const tools::ToolArguments arguments = tools::read_tool_arguments(
      scan_after_split ? argc : split, argv, command_line, {"--dpi", "--port", "--sheet", "--link", "--georeference", "--corners"});
  if (arguments.finished) std::exit(*arguments.finished);
  if (!scan_after_split)
    for (int i = split + 1; i < argc; ++i) options.program.emplace_back(argv[i]);
  for (const auto& [name, given] : arguments.options) {
    const std::string value(given);
    if (name == "--dpi") options.dpi = positive_number(name, value);
    if (name == "--port") {
      const double port = positive_number(name, value);
      if (port != static_cast<int>(port) || port > 65535) usage_failure("bad --port value: " + value);
      options.port = static_cast<int>(port);
    }
    if (name == "--sheet") options.sheet = value;
    if (name == "--link") options.link = value;
    if (name == "--georeference") options.georeference = value;
    if (name == "--corners") options.corners = value;
  }
  for (std::string_view operand : arguments.operands) options.operands.emplace_back(operand);
  const std::size_t wanted = options.georeference.empty() ? 1 : 2;
  if (options.operands.size() != wanted)
    usage_failure(wanted == 1 ? "give one scan" : "give the scan and the GeoTIFF to write");
  if (options.georeference.empty() != options.corners.empty()) usage_failure("--georeference and --corners go together");
  if (!options.georeference.empty() && (!options.program.empty() || options.port || !options.sheet.empty()))
    usage_failure("--georeference takes no --port, --sheet or program");
  if (split < argc && !scan_after_split && options.program.empty()) usage_failure("no program after --");
  return options;
}

// The eight counts of --corners: X and Y of NW, SW, SE, NE.
std::array<TabletCounts, digitize::corner_count> corner_counts(const std::string& text) {
  std::array<TabletCounts, digitize::corner_count> counts{};
  std::size_t at = 0;
  for (int i = 0; i < 2 * digitize::corner_count; ++i) {
    const std::size_t comma = text.find(',', at);
    const std::string field = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    long value = -1;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error != std::errc{} || end != field.data() + field.size() || value < 0 || value > largest_count)
      usage_failure("--corners: eight counts of 0 to 99999 separated by commas: " + text);
    (i % 2 == 0 ? counts[i / 2].x : counts[i / 2].y) = value;
    if ((comma == std::string::npos) != (i == 2 * digitize::corner_count - 1))
      usage_failure("--corners: eight counts of 0 to 99999 separated by commas: " + text);
    at = comma + 1;
  }
  return counts;
}

// A folder of this run's own (the reduced copy of a large scan), removed at the end.
struct WorkFolder {
  std::string path;
  ~WorkFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

std::optional<std::string> make_work_folder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/sheet_tablet.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror(("sheet_tablet: " + pattern).c_str());
    return std::nullopt;
  }
  return pattern;
}

// The page's folder: share/mapsheet/sheet_tablet beside the program's bin/ (the build and the
// installed layout alike).
std::string page_folder() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  const std::filesystem::path program = n > 0 ? std::filesystem::path(std::string(self, static_cast<std::size_t>(n))) : "sheet_tablet";
  return (program.parent_path().parent_path() / "share" / "mapsheet" / "sheet_tablet").string();
}

int georeference(const Options& options) {
  const std::string& scan_path = options.operands[0];
  const std::array<TabletCounts, digitize::corner_count> counts = corner_counts(options.corners);
  const std::optional<WorkFolder> work = [] () -> std::optional<WorkFolder> {
    std::optional<std::string> path = make_work_folder();
    if (!path) return std::nullopt;
    return WorkFolder{*path};
  }();
  if (!work) return failure_status;
  const ScanOpening opened = open_scan(scan_path, options.dpi, work->path);
  if (!opened.scan) {
    std::cerr << "sheet_tablet: " << opened.error << '\n';
    return failure_status;
  }
  try {
    const ScanRegistration registration =
        register_scan(opened.scan->geometry, read_corner_file_at(options.georeference), counts);
    if (const std::optional<std::string> failed = write_georeferenced_scan(scan_path, registration, options.operands[1])) {
      std::cerr << "sheet_tablet: " << *failed << '\n';
      return failure_status;
    }
    std::cout << options.operands[1] << ": " << grid_proj_definition(registration) << '\n';
    for (const std::string& line : check_lines(registration)) std::cout << line << '\n';
  } catch (const textio::UntrappedFailure& failure) {
    std::cerr << "sheet_tablet: " << options.georeference << ": " << textio::failure_message(failure.code) << '\n';
    return failure_status;
  }
  return 0;
}

// Starts the program of `--` with MAPSHEET_COM2 naming the terminal; its process, or -1.
pid_t start_program(const std::vector<std::string>& program, const std::string& terminal) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  ::setenv("MAPSHEET_COM2", terminal.c_str(), 1);
  std::vector<char*> arguments;
  for (const std::string& argument : program) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  ::execvp(arguments[0], arguments.data());
  std::perror(("sheet_tablet: " + program[0]).c_str());
  ::_exit(127);
}

int serve(const Options& options) {
  const std::string& scan_path = options.operands[0];
  std::optional<std::string> corner_file;
  if (!options.sheet.empty()) {
    const SheetPath sheet = corner_file_of_base(options.sheet);
    if (!sheet.path) usage_failure(sheet.error);
    corner_file = sheet.path;
  }
  const std::optional<std::string> work_path = make_work_folder();
  if (!work_path) return failure_status;
  const WorkFolder work{*work_path};

  TabletSession session;
  ScanOpening opened = open_scan(scan_path, options.dpi, work.path);
  if (!opened.scan) {
    std::cerr << "sheet_tablet: " << opened.error << '\n';
    return failure_status;
  }
  session.scan = std::move(*opened.scan);
  std::string page_error;
  std::optional<PageFiles> page = load_page(page_folder(), page_error);
  if (!page) {
    std::cerr << "sheet_tablet: " << page_error << '\n';
    return failure_status;
  }
  session.page = std::move(*page);
  session.token = new_token();

  tools::catch_end_signals(on_interrupt);
  const std::optional<tools::SimulatedTerminal> terminal = tools::open_simulated_terminal("sheet_tablet");
  if (!terminal || !tools::watch_port_set_up("sheet_tablet", terminal->master)) return failure_status;
  session.port_master = terminal->master;

  httplib::Server server;
  std::atomic<bool> page_came = false;
  route_requests(server, session);
  server.set_post_routing_handler([&page_came](const httplib::Request&, httplib::Response& response) {
    if (response.status != 403) page_came = true;
  });
  const std::optional<int> port = listen_on_loopback(server, options.port);
  if (!port) return failure_status;
  std::thread serving([&server] { server.listen_after_bind(); });
  const std::string address = "http://127.0.0.1:" + std::to_string(*port) + "/?token=" + session.token;

  pid_t child = -1;
  if (options.program.empty()) {
    if (!tools::announce_terminal("sheet_tablet", terminal->path, options.link)) {
      server.stop();
      serving.join();
      return failure_status;
    }
    std::cout << address << std::endl;
  } else {
    std::cerr << "sheet_tablet: the tablet is the page at " << address << "\n"
              << "sheet_tablet: " << options.program[0] << " starts once the page is open" << std::endl;
    while (!page_came && !interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!interrupted) {
      struct sigaction action {};
      action.sa_handler = on_child_end;
      sigemptyset(&action.sa_mask);
      ::sigaction(SIGCHLD, &action, nullptr);
      child = start_program(options.program, terminal->path);
      if (child < 0) std::perror("sheet_tablet: fork");
    }
  }
  {
    // The server's threads read it under the same lock.
    std::lock_guard<std::mutex> held(session.lock);
    if (child > 0 && !corner_file)
      session.corner_file = [child] { return corner_file_of_process(child); };
    else
      session.corner_file = [corner_file] { return corner_file; };
  }

  if ((options.program.empty() || child > 0) && tools::wait_for_port_set_up(terminal->master, stop_waiting)) {
    {
      std::lock_guard<std::mutex> held(session.lock);
      session.port = PortState::open;
    }
    tools::wait_for_close(terminal->master, stop_waiting);
  }
  {
    std::lock_guard<std::mutex> held(session.lock);
    session.port = PortState::closed;
  }
  int status = 0;
  if (child > 0) {
    int child_status = 0;
    while (::waitpid(child, &child_status, 0) < 0 && errno == EINTR) {
    }
    status = WIFEXITED(child_status) ? WEXITSTATUS(child_status) : 128 + WTERMSIG(child_status);
  } else if (!options.program.empty() && !interrupted) {
    status = failure_status;  // the program could not be started
  }
  server.stop();
  serving.join();
  if (!options.link.empty()) ::unlink(options.link.c_str());
  return status;
}

int run(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  return options.georeference.empty() ? serve(options) : georeference(options);
}

}  // namespace
}  // namespace mapsheet::screen

int main(int argc, char** argv) { return mapsheet::screen::run(argc, argv); }
