// tablet_bridge: today's tablets (evdev devices, serial tablets in other report layouts, recordings
// of either) offered to digitize as its tablet on a pseudo-terminal. See tablet_bridge(1).

#include <iostream>
#include <optional>
#include <string>

#include "bridge/bridge_options.h"
#include "bridge/bridge_run.h"
#include "mapsheet_version.h"
#include "textio/program.h"

namespace {

constexpr mapsheet::textio::CommandLine command_line{
    .name = "tablet_bridge",
    .version = mapsheet::version,
    .operands = "--evdev DEVICE|auto | --serial DEVICE --format NAME | --replay RECORDING [options]",
    .help = "Offers a USB (evdev) or serial tablet, or a recording of one, as digitize's tablet: prints the\n"
            "terminal's path (for MAPSHEET_COM2), then sends one report per key press once digitize has set up\n"
            "the port.\n"
            "  --evdev DEVICE|auto   an input device (/dev/input/eventN), or the first tablet found\n"
            "  --resolution N        its units per millimetre, where the device gives none\n"
            "  --button CODE=KEY     the key a button gives (BTN_LEFT=1, BTN_0=none); --no-grab\n"
            "  --serial DEVICE       a serial tablet, with --format gtco|bitpad|summa|calcomp|fields and\n"
            "                        --speed N --parity N|E|O --bits 7|8 --stop-bits 1|2 (default 9600,N,8,1)\n"
            "  --order XYK --separator TEXT --line-end cr|lf|crlf --count-width N --units-per-inch N\n"
            "  --key CODE=KEY        the report layout, field by field (changes a preset, too)\n"
            "  --hold-gap SECONDS    a repeat of the same key within this time is the key held (0.1)\n"
            "  --replay RECORDING    an evemu-record recording, or a raw serial capture (with --format)\n"
            "  --link PATH           also make PATH a symbolic link to the terminal\n"
            "Exit status: 0 after digitize closed the port, 1 when the tablet cannot be read or vanished, 2 for a\n"
            "bad command line. See tablet_bridge(1).\n",
};

}  // namespace

int main(int argc, char** argv) {
  using namespace mapsheet;
  const tools::ToolArguments arguments = tools::read_tool_arguments(
      argc, argv, command_line,
      {"--evdev", "--serial", "--replay", "--link", "--resolution", "--button", "--format", "--speed", "--parity",
       "--bits", "--stop-bits", "--hold-gap", "--order", "--separator", "--line-end", "--count-width",
       "--units-per-inch", "--key"},
      {"--no-grab"});
  if (arguments.finished) return *arguments.finished;
  std::string why;
  const std::optional<bridge::BridgeOptions> options = bridge::parse_bridge_options(arguments, why);
  if (!options) return textio::report_usage_error(command_line, why);
  return bridge::run_bridge(*options);
}
