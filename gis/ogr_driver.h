#pragma once
// The MAPSHEET vector driver of GDAL/OGR: reads a digitized sheet (NAME.PNT with NAME.SAF) or a
// plotmap file set (NAME.PTS with NAME.SAF) as the layers points, lines and areas, and writes
// plotmap input (NAME.PTS and NAME.SAF) from any features. Every layer is NAD27 geographic
// (EPSG:4267), longitudes negative west.

namespace mapsheet::gis {

inline constexpr const char* driver_name = "MAPSHEET";

// Registers the driver with GDAL's driver manager once; later calls do nothing.
void register_mapsheet_driver();

}  // namespace mapsheet::gis
