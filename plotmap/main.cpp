// plotmap: plots point records and area outlines on an HP-GL pen plotter or into a plot file.

#include "plotmap/run_plotter.h"
#include "serial/serial_devices.h"

int main() {
  mapsheet::serial::register_serial_devices();
  return mapsheet::plotmap::run_plotmap_program();
}
