// plotmap: plots point records and area outlines on an HP-GL pen plotter or into a plot file.

#include "mapsheet_version.h"
#include "plotmap/run_plotter.h"
#include "serial/serial_devices.h"
#include "textio/program.h"

namespace {

// operands is empty because the answers come from the dialogue, not from the command line. The
// status 4 promised in the help text is one a script can test for, so it has to agree with what
// run_plotmap_program returns.
constexpr mapsheet::textio::CommandLine command_line{
    .name = "plotmap",
    .version = mapsheet::version,
    .operands = {},
    .help = "Plots point records and area outlines from record files onto an HP-GL pen plotter (COM1:) or\n"
            "into a plot file, interactively or from an answers file (batch mode).\n"
            "Every answer is asked in the dialogue: from the keyboard, or one a line from standard input\n"
            "when that is not a terminal.\n"
            "Host settings: MAPSHEET_COM1 (the plotter), MAPSHEET_LPT1 to MAPSHEET_LPT3,\n"
            "MAPSHEET_DRIVE_<letter>. See plotmap(1).\n"
            "A run in which a file set ended on a trapped failure (\"ERROR CODE=\" while posting) ends with 4.\n",
};

}  // namespace

int main(int argc, char** argv) {
  // A value here is an exit status: the run ends with it before a device is registered or a
  // question is asked.
  if (std::optional<int> ended = mapsheet::textio::answer_command_line(argc, argv, command_line)) return *ended;
  mapsheet::serial::register_serial_devices();
  return mapsheet::plotmap::run_plotmap_program();
}
