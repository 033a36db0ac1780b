// plotmap: plots point records and area outlines on an HP-GL pen plotter or into a plot file.

#include "plotmap/run_plotter.h"
#include "serial/serial_devices.h"
#include "textio/program.h"

int main() {
  mapsheet::serial::register_serial_devices();
  return mapsheet::textio::run_program(mapsheet::plotmap::run_plotter);
}
