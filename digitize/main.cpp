// digitize: registers a map sheet on the digitizer tablet and captures its features.

#include "digitize/run_digitizer.h"
#include "serial/serial_devices.h"
#include "textio/program.h"

int main() {
  mapsheet::serial::register_serial_devices();
  return mapsheet::textio::run_program(mapsheet::digitize::run_digitizer);
}
