#include "screen/scan_image.h"

#include <gdal_priv.h>
#include <gdal_utils.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace mapsheet::screen {

// One reader of the scan: its own datasets, read by one thread at a time (a GDAL dataset is not to
// be read from two threads at once). GDAL's block cache is shared by all of them.
struct ScanReader {
  std::mutex reading;
  GDALDatasetUniquePtr source;   // the scan as opened
  GDALDatasetUniquePtr expanded; // a virtual dataset over it with the palette expanded or bytes, or empty
  GDALDataset* full = nullptr;   // the scan as the page shows it: expanded, else source
  GDALDatasetUniquePtr reduced;  // a smaller copy for the lower zooms, or empty
};

// A few readers, so the tiles of a view are cut side by side.
struct ScanImageData {
  std::vector<std::unique_ptr<ScanReader>> readers;
  std::atomic<unsigned> next_reader = 0;
  int reduced_factor = 1;        // scan pixels per reduced-copy pixel
  int bands = 1;                 // bands read: 1 (grey), 3 (colour); alpha besides
  bool alpha = false;
};

namespace {

constexpr double centimetres_per_inch = 2.54;
// GDAL's block cache, fixed so memory stays the same for any size of scan (MB).
constexpr const char* block_cache_megabytes = "64";
// Scans larger than this (pixels, either side) without overviews get a reduced copy at 1/2, with
// overviews of its own, from which every view smaller than the scan is cut: a scanner's striped
// file decodes whole rows of strips for any window, so only the closest view reads the scan itself
// (256 rows a tile).
constexpr long reduced_copy_threshold = 4096;
constexpr int reduced_copy_factor = 2;
constexpr int closest_view_from_full = native_zoom;
constexpr int reader_count = 4;

std::optional<double> metadata_number(GDALDataset& dataset, const char* name) {
  const char* text = dataset.GetMetadataItem(name);
  if (text == nullptr) return std::nullopt;
  // JPEG's EXIF values come as "(300)".
  while (*text == '(' || *text == ' ') ++text;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || !(value > 0) || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The scan as a dataset of bytes in grey or red-green-blue (with alpha when it has one): a
// palette expanded and 16-bit samples scaled, both lazily through a virtual dataset.
GDALDatasetUniquePtr as_byte_image(GDALDataset& source) {
  GDALRasterBand* first = source.GetRasterBand(1);
  std::vector<std::string> options{"-of", "VRT"};
  if (first->GetColorTable() != nullptr) options.insert(options.end(), {"-expand", "rgba"});
  if (first->GetRasterDataType() == GDT_UInt16) options.insert(options.end(), {"-ot", "Byte", "-scale", "0", "65535", "0", "255"});
  if (options.size() == 2) return nullptr;
  std::vector<char*> arguments;
  for (std::string& option : options) arguments.push_back(option.data());
  arguments.push_back(nullptr);
  GDALTranslateOptions* translate = GDALTranslateOptionsNew(arguments.data(), nullptr);
  GDALDatasetH translated = GDALTranslate("", GDALDataset::ToHandle(&source), translate, nullptr);
  GDALTranslateOptionsFree(translate);
  return GDALDatasetUniquePtr(GDALDataset::FromHandle(translated));
}

// A copy of the scan at 1/2 of its size (averaged), tiled, with overviews of its own, in `path`.
GDALDatasetUniquePtr reduced_copy(GDALDataset& full, const std::string& path) {
  const std::string width = std::to_string(std::max(1, full.GetRasterXSize() / reduced_copy_factor));
  const std::string height = std::to_string(std::max(1, full.GetRasterYSize() / reduced_copy_factor));
  std::vector<std::string> options{"-of", "GTiff", "-outsize", width, height, "-r", "average",
                                   "-co", "TILED=YES", "-co", "COMPRESS=DEFLATE", "-co", "ZLEVEL=1", "-q"};
  std::vector<char*> arguments;
  for (std::string& option : options) arguments.push_back(option.data());
  arguments.push_back(nullptr);
  GDALTranslateOptions* translate = GDALTranslateOptionsNew(arguments.data(), nullptr);
  GDALDatasetH copy = GDALTranslate(path.c_str(), GDALDataset::ToHandle(&full), translate, nullptr);
  GDALTranslateOptionsFree(translate);
  if (copy == nullptr) return nullptr;
  GDALDatasetUniquePtr reduced(GDALDataset::FromHandle(copy));
  int levels[] = {2, 4, 8, 16, 32, 64, 128};
  CPLSetThreadLocalConfigOption("COMPRESS_OVERVIEW", "DEFLATE");
  reduced->BuildOverviews("AVERAGE", 7, levels, 0, nullptr, nullptr, nullptr, nullptr);
  // On disk whole before the other readers open it.
  reduced->FlushCache();
  return reduced;
}

bool has_overviews(GDALDataset& dataset) { return dataset.GetRasterBand(1)->GetOverviewCount() > 0; }

}  // namespace

std::optional<ScanResolution> resolution_from_metadata(GDALDataset& dataset) {
  const std::optional<double> x = metadata_number(dataset, "TIFFTAG_XRESOLUTION");
  const std::optional<double> y = metadata_number(dataset, "TIFFTAG_YRESOLUTION");
  if (!x) return std::nullopt;
  // Unit 2 is the inch (also TIFF's default when the tag is missing), 3 the centimetre; 1 means the
  // numbers give only the pixels' aspect ratio.
  const char* unit_text = dataset.GetMetadataItem("TIFFTAG_RESOLUTIONUNIT");
  const int unit = unit_text == nullptr ? 2 : std::atoi(unit_text);
  double per_inch = 0;
  if (unit == 2)
    per_inch = 1;
  else if (unit == 3)
    per_inch = centimetres_per_inch;
  else
    return std::nullopt;
  return ScanResolution{*x * per_inch, y.value_or(*x) * per_inch};
}

ScanOpening open_scan(const std::string& path, std::optional<double> dpi, const std::string& work_folder) {
  CPLSetConfigOption("GDAL_CACHEMAX", block_cache_megabytes);
  GDALAllRegister();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALDatasetUniquePtr opened(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  CPLPopErrorHandler();
  if (!opened) return {std::nullopt, "cannot read " + path + " as an image: " + std::string(CPLGetLastErrorMsg())};
  if (opened->GetRasterCount() < 1) return {std::nullopt, path + ": the file holds no image bands"};

  ScanImage scan;
  scan.path = path;
  scan.geometry.width = opened->GetRasterXSize();
  scan.geometry.height = opened->GetRasterYSize();
  if (dpi) {
    scan.geometry.dpi_x = scan.geometry.dpi_y = *dpi;
  } else if (const std::optional<ScanResolution> resolution = resolution_from_metadata(*opened)) {
    scan.geometry.dpi_x = resolution->x;
    scan.geometry.dpi_y = resolution->y;
  } else {
    return {std::nullopt, path + ": the file does not say its resolution: give it with --dpi N (the pixels per inch it was scanned at)"};
  }

  auto data = std::make_shared<ScanImageData>();
  const std::string reduced_path = work_folder + "/reduced.tif";
  for (int i = 0; i < reader_count; ++i) {
    auto reader = std::make_unique<ScanReader>();
    if (i > 0) opened.reset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!opened) return {std::nullopt, "cannot read " + path + " again: " + std::string(CPLGetLastErrorMsg())};
    reader->expanded = as_byte_image(*opened);
    reader->source = std::move(opened);
    reader->full = reader->expanded ? reader->expanded.get() : reader->source.get();
    if (i == 0) {
      GDALDataset& full = *reader->full;
      const int count = full.GetRasterCount();
      data->bands = count >= 3 ? 3 : 1;
      data->alpha = (count == 2 || count >= 4) && full.GetRasterBand(count)->GetColorInterpretation() == GCI_AlphaBand;
      const long largest_side = std::max(scan.geometry.width, scan.geometry.height);
      while ((static_cast<long>(tile_size) << -scan.lowest_zoom) < largest_side) --scan.lowest_zoom;
      if (largest_side > reduced_copy_threshold && !has_overviews(full)) {
        reader->reduced = reduced_copy(full, reduced_path);
        if (!reader->reduced)
          return {std::nullopt, path + ": cannot make the reduced copy in " + work_folder + ": " + CPLGetLastErrorMsg()};
        data->reduced_factor = reduced_copy_factor;
      }
    } else if (data->reduced_factor > 1) {
      reader->reduced.reset(GDALDataset::Open(reduced_path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
      if (!reader->reduced) return {std::nullopt, "cannot read the reduced copy " + reduced_path};
    }
    data->readers.push_back(std::move(reader));
  }
  scan.data = std::move(data);
  return {std::move(scan), {}};
}

std::optional<std::string> scan_tile_png(const ScanImage& scan, int zoom, long column, long row) {
  if (zoom > native_zoom || zoom < scan.lowest_zoom || column < 0 || row < 0) return std::nullopt;
  const long span = static_cast<long>(tile_size) << -zoom;  // scan pixels a tile side
  const long x0 = column * span, y0 = row * span;
  if (x0 >= scan.geometry.width || y0 >= scan.geometry.height) return std::nullopt;
  const long x1 = std::min(x0 + span, scan.geometry.width), y1 = std::min(y0 + span, scan.geometry.height);
  // The part of the tile the scan covers, in tile pixels (at least one).
  const int cover_w = std::max(1, static_cast<int>(std::lround(static_cast<double>(x1 - x0) * tile_size / span)));
  const int cover_h = std::max(1, static_cast<int>(std::lround(static_cast<double>(y1 - y0) * tile_size / span)));

  ScanImageData& data = *scan.data;
  const bool from_reduced = data.reduced_factor > 1 && zoom < closest_view_from_full;
  const int factor = from_reduced ? data.reduced_factor : 1;
  constexpr int channels = 4;
  std::vector<unsigned char> rgba(static_cast<std::size_t>(tile_size) * tile_size * channels, 0);
  {
    // A free reader, else the next one in turn.
    std::unique_lock<std::mutex> turn;
    ScanReader* reader = nullptr;
    for (const auto& candidate : data.readers) {
      turn = std::unique_lock<std::mutex>(candidate->reading, std::try_to_lock);
      if (turn.owns_lock()) {
        reader = candidate.get();
        break;
      }
    }
    if (reader == nullptr) {
      reader = data.readers[data.next_reader++ % data.readers.size()].get();
      turn = std::unique_lock<std::mutex>(reader->reading);
    }
    GDALDataset& source = from_reduced ? *reader->reduced : *reader->full;
    // The window in the source's own pixels, kept inside it (the reduced copy rounds its size down).
    const double sx0 = static_cast<double>(x0) / factor, sy0 = static_cast<double>(y0) / factor;
    const double sw = std::min(static_cast<double>(x1 - x0) / factor, source.GetRasterXSize() - sx0);
    const double sh = std::min(static_cast<double>(y1 - y0) / factor, source.GetRasterYSize() - sy0);
    if (sw <= 0 || sh <= 0) return std::nullopt;
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = zoom < native_zoom ? GRIORA_Average : GRIORA_NearestNeighbour;
    extra.bFloatingPointWindowValidity = TRUE;
    extra.dfXOff = sx0;
    extra.dfYOff = sy0;
    extra.dfXSize = sw;
    extra.dfYSize = sh;
    const int count = source.GetRasterCount();
    int band_map[4] = {1, 1, 1, 1};
    if (data.bands == 3) band_map[1] = 2, band_map[2] = 3;
    int reads = 3;
    if (data.alpha) band_map[3] = count, reads = 4;
    const CPLErr read = source.RasterIO(GF_Read, static_cast<int>(sx0), static_cast<int>(sy0),
                                        std::max(1, static_cast<int>(sw)), std::max(1, static_cast<int>(sh)),
                                        rgba.data(), cover_w, cover_h, GDT_Byte, reads, band_map, channels,
                                        static_cast<GSpacing>(tile_size) * channels, 1, &extra);
    if (read != CE_None) return std::nullopt;
  }
  if (!data.alpha)
    for (int y = 0; y < cover_h; ++y)
      for (int x = 0; x < cover_w; ++x) rgba[(static_cast<std::size_t>(y) * tile_size + x) * channels + 3] = 255;

  // The tile as a PNG, through GDAL's own encoder on an in-memory dataset.
  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
  GDALDriver* png = GetGDALDriverManager()->GetDriverByName("PNG");
  GDALDatasetUniquePtr picture(memory->Create("", tile_size, tile_size, 0, GDT_Byte, nullptr));
  for (int band = 0; band < channels; ++band) {
    char pointer[64];
    CPLPrintPointer(pointer, rgba.data() + band, sizeof pointer);
    const std::string data_option = std::string("DATAPOINTER=") + pointer;
    const std::string pixel_option = "PIXELOFFSET=" + std::to_string(channels);
    const std::string line_option = "LINEOFFSET=" + std::to_string(tile_size * channels);
    const char* options[] = {data_option.c_str(), pixel_option.c_str(), line_option.c_str(), nullptr};
    picture->AddBand(GDT_Byte, const_cast<char**>(options));
  }
  const std::string name = "/vsimem/sheet_tablet_tile_" + std::to_string(reinterpret_cast<std::uintptr_t>(rgba.data())) + ".png";
  const char* png_options[] = {"ZLEVEL=1", nullptr};
  GDALDatasetUniquePtr written(png->CreateCopy(name.c_str(), picture.get(), FALSE, const_cast<char**>(png_options), nullptr, nullptr));
  written.reset();
  vsi_l_offset length = 0;
  GByte* bytes = VSIGetMemFileBuffer(name.c_str(), &length, TRUE);
  if (bytes == nullptr) return std::nullopt;
  std::string tile(reinterpret_cast<char*>(bytes), length);
  CPLFree(bytes);
  return tile;
}

}  // namespace mapsheet::screen
