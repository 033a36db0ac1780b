// The command line every tool reads: options with their values, "--", operands that look like
// options, and what is refused.

#include "tools/tool_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/pty_driver.h"

namespace mapsheet::tools {
namespace {

using testing::ConsoleKind;
using testing::ConsoleSession;

constexpr textio::CommandLine line{
    .name = "sim", .version = "1.0", .operands = "[--baud N] [--link PATH] SCRIPT", .help = "Sends.\n"};
const std::string usage = "usage: sim [--baud N] [--link PATH] SCRIPT\n";

// The arguments read back as text: "--baud=9600 | SCRIPT", or the status and what was shown.
std::string read_back(std::vector<const char*> argv) {
  argv.insert(argv.begin(), "sim");
  std::string said;
  ConsoleSession session(
      [&argv] {
        ::dup2(STDOUT_FILENO, STDERR_FILENO);
        const ToolArguments arguments =
            read_tool_arguments(static_cast<int>(argv.size()), argv.data(), line, {"--baud", "--link"}, {"--slow"});
        if (arguments.finished) return *arguments.finished + 100;
        std::string text;
        for (const GivenOption& option : arguments.options)
          text.append(option.name).append("=").append(option.value).append(" ");
        text += "|";
        for (std::string_view operand : arguments.operands) text.append(" ").append(operand);
        ::write(STDOUT_FILENO, text.data(), text.size());
        return 0;
      },
      ConsoleKind::pipes);
  session.close_input();
  const int status = session.wait_exit();
  return status == 0 ? session.output() : std::to_string(status - 100) + ": " + session.output();
}

TEST(read_tool_arguments, reads_options_and_operands) {
  struct Case {
    std::vector<const char*> argv;
    std::string read;
  };
  const std::vector<Case> cases = {
      {{"tablet.txt"}, "| tablet.txt"},
      {{"--baud", "9600", "--link", "/tmp/t", "tablet.txt"}, "--baud=9600 --link=/tmp/t | tablet.txt"},
      {{"--baud=1200", "a", "b"}, "--baud=1200 | a b"},
      // An option taken alone stands without a value, before or after the operands.
      {{"a", "--slow", "--baud", "300"}, "--slow= --baud=300 | a"},
      // A value is taken as it stands, even one that looks like an option.
      {{"--link", "--help", "x"}, "--link=--help | x"},
      // "--" ends the options: a file named like an option is an operand.
      {{"--", "-h", "--help", "--baud"}, "| -h --help --baud"},
      {{"--baud", "9600", "--", "--"}, "--baud=9600 | --"},
      // Standard input, and a number west or south.
      {{"-", "-77.25", "-.5"}, "| - -77.25 -.5"},
      {{}, "|"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_back(c.argv), c.read) << c.read;
}

TEST(read_tool_arguments, answers_help_and_version_and_refuses_unknown_options) {
  struct Case {
    std::vector<const char*> argv;
    std::string shown;  // the status, then standard output and error as one pipe
  };
  const std::vector<Case> cases = {
      {{"--help"}, "0: " + usage + "Sends.\n"},
      {{"-x", "--version"}, "0: sim 1.0\n"},
      {{"script", "--help", "--bogus"}, "0: " + usage + "Sends.\n"},
      {{"-h"}, "2: sim: unknown option -h\n" + usage},
      {{"tablet.txt", "-x"}, "2: sim: unknown option -x\n" + usage},
      {{"--bogus=1", "tablet.txt"}, "2: sim: unknown option --bogus=1\n" + usage},
      {{"tablet.txt", "--baud"}, "2: sim: --baud needs a value\n" + usage},
      {{"--slow=1", "tablet.txt"}, "2: sim: unknown option --slow=1\n" + usage},
  };
  for (const Case& c : cases) EXPECT_EQ(read_back(c.argv), c.shown) << c.argv.front();
}

}  // namespace
}  // namespace mapsheet::tools
