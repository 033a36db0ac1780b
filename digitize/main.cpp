// digitize: registers a map sheet on the digitizer tablet and captures its features.

#include "digitize/run_digitizer.h"
#include "mapsheet_version.h"
#include "serial/serial_devices.h"
#include "textio/program.h"

namespace {

constexpr mapsheet::textio::CommandLine command_line{
    .name = "digitize",
    .version = mapsheet::version,
    .operands = {},
    .help = "Registers a paper map sheet on the digitizer tablet (COM2:) by its four corners, then captures\n"
            "points, lines and areas into record files, with a printer log of the run.\n"
            "Every answer is asked in the dialogue: from the keyboard, or one a line from standard input\n"
            "when that is not a terminal.\n"
            "Host settings: MAPSHEET_COM2 (the tablet), MAPSHEET_LPT1 (the printer log), MAPSHEET_SOUND,\n"
            "MAPSHEET_TABLET_LPI (counts per inch), MAPSHEET_DRIVE_<letter>. See digitize(1).\n",
};

}  // namespace

int main(int argc, char** argv) {
  // A value here means the command line alone settled the run; it becomes the exit status, and no
  // device is registered or question asked.
  if (std::optional<int> ended = mapsheet::textio::answer_command_line(argc, argv, command_line)) return *ended;
  // Must come before the run, which opens the tablet on COM2:.
  mapsheet::serial::register_serial_devices();
  // run_digitizer is handed over uncalled, so run_program surrounds the whole run and its result
  // becomes the exit status.
  return mapsheet::textio::run_program(mapsheet::digitize::run_digitizer);
}
