// The plugin's entry points. GDAL's loader calls RegisterOGR<NAME> in an ogr_<NAME>.so; the
// driver's own name for it is GDALRegister_MAPSHEET.

#include "gis/ogr_driver.h"

extern "C" {

void GDALRegister_MAPSHEET();
void RegisterOGRMAPSHEET();

__attribute__((visibility("default"))) void GDALRegister_MAPSHEET() { mapsheet::gis::register_mapsheet_driver(); }

__attribute__((visibility("default"))) void RegisterOGRMAPSHEET() { mapsheet::gis::register_mapsheet_driver(); }

}  // extern "C"
