#include "gis/ogr_driver.h"

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "gis/ogr_layers.h"
#include "gis/sheet_layers.h"
#include "textio/failure.h"

namespace mapsheet::gis {
namespace {

std::string extension_of(const char* path) { return CPLGetExtension(path); }

// The file beside `path` with extension `extension`, in the letter case of path's own extension.
std::string sibling(const char* path, const char* extension) {
  const std::string own = extension_of(path);
  const bool lower = !own.empty() && std::islower(static_cast<unsigned char>(own[0]));
  return CPLResetExtension(path, lower ? CPLString(extension).tolower().c_str() : extension);
}

bool exists(const std::string& path) {
  VSIStatBufL stat;
  return VSIStatL(path.c_str(), &stat) == 0;
}

// Text, however damaged (the reader tells every damaged line): no NUL before the end mark, where the
// block padding begins, or a file that begins as record text does (NUL bytes inside it, or a tail
// of zeros where a crash cut the end mark off, are damaged lines, not another format).
bool looks_like_record_text(const GDALOpenInfo* info) {
  if (info->nHeaderBytes > 0 && std::isprint(static_cast<unsigned char>(info->pabyHeader[0]))) return true;
  for (int i = 0; i < info->nHeaderBytes; ++i) {
    const auto c = static_cast<unsigned char>(info->pabyHeader[i]);
    if (c == 26) return true;
    if (c == 0) return false;
  }
  return true;
}

// A file of nothing but NUL bytes: a record file zero-filled by a crash, as a file system leaves
// one whose blocks were allocated but never written. The programs read it as an empty file.
bool holds_only_nul(const std::string& path) {
  VSILFILE* file = VSIFOpenL(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::vector<char> block(64 * 1024);
  bool any = false, only_nul = true;
  while (only_nul) {
    const std::size_t got = VSIFReadL(block.data(), 1, block.size(), file);
    if (got == 0) break;
    any = true;
    only_nul = std::all_of(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got), [](char c) { return c == 0; });
  }
  VSIFCloseL(file);
  return any && only_nul;
}

bool header_only_nul(const GDALOpenInfo* info) {
  return info->nHeaderBytes > 0 &&
         std::all_of(info->pabyHeader, info->pabyHeader + info->nHeaderBytes, [](GByte c) { return c == 0; });
}

int identify(GDALOpenInfo* info) {
  const std::string extension = CPLString(extension_of(info->pszFilename)).toupper();
  if (extension != "PNT" && extension != "PTS" && extension != "SAF") return FALSE;
  return info->fpL != nullptr && (looks_like_record_text(info) || header_only_nul(info));
}

// The plotmap file set NAME.PTS with NAME.SAF that a conversion writes, and what stands in its way.
struct FileSet {
  std::string point_file, outline_file;
  std::string sheet_point_file;  // NAME.PNT: when it exists, NAME.SAF is that digitized sheet's
};

FileSet file_set_of(const char* point_path) {
  FileSet set{point_path, sibling(point_path, "SAF"), {}};
  set.sheet_point_file = sibling(set.outline_file.c_str(), "PNT");
  return set;
}

class Dataset final : public GDALDataset {
 public:
  Dataset() : crs_(sheet_crs()) {}
  ~Dataset() override;
  bool open(const char* path, bool update);
  void create(const FileSet& set);

  int GetLayerCount() override { return static_cast<int>(read_layers_.size() + write_layers_.size()); }
  OGRLayer* GetLayer(int index) override;
  int TestCapability(const char* capability) override;
  OGRLayer* ICreateLayer(const char* name, OGRSpatialReference* crs, OGRwkbGeometryType type, char** options) override;
  OGRErr DeleteLayer(int index) override;

 private:
  enum class Mode { read, create, update };
  void finish_writing();
  bool kept_features(SheetWriter& writer);
  void write_file_set(const SheetWriter& writer);
  std::unique_ptr<OGRSpatialReference> crs_;
  Mode mode_ = Mode::read;
  std::vector<std::unique_ptr<ReadLayer>> read_layers_;
  bool read_with_problems_ = false;
  bool changed_ = false;  // update: a layer was deleted or created
  FileSet set_;
  WriteTarget target_;
  std::vector<std::unique_ptr<WriteLayer>> write_layers_;
};

Dataset::~Dataset() {
  if (mode_ == Mode::create || (mode_ == Mode::update && changed_)) finish_writing();
}

bool Dataset::open(const char* path, bool update) {
  const std::string extension = CPLString(extension_of(path)).toupper();
  SheetPaths paths;
  PointLayout layout = PointLayout::record_line;
  if (extension == "SAF") {
    // Opened by its outline file: the point file beside it says which kind of sheet it is.
    paths.outline_file = path;
    if (exists(sibling(path, "PNT"))) {
      paths.point_file = sibling(path, "PNT");
    } else if (exists(sibling(path, "PTS"))) {
      paths.point_file = sibling(path, "PTS");
      layout = PointLayout::point_record;
    } else {
      CPLError(CE_Failure, CPLE_OpenFailed, "%s: no point file (%s or %s) beside it", CPLGetFilename(path),
               CPLGetFilename(sibling(path, "PNT").c_str()), CPLGetFilename(sibling(path, "PTS").c_str()));
      return false;
    }
  } else {
    paths.point_file = path;
    paths.outline_file = sibling(path, "SAF");
    if (extension == "PTS") layout = PointLayout::point_record;
  }
  if (update && extension != "PTS") {
    // A digitized sheet is digitize's to write; QGIS asks for update first on every layer it loads,
    // so this is said quietly and it opens the sheet for reading next.
    CPLDebug(driver_name, "%s: a digitized sheet opens for reading only (a plotmap file set NAME.PTS opens for update)",
             CPLGetFilename(path));
    return false;
  }
  if (layout == PointLayout::record_line) paths.corner_file = sibling(paths.point_file.c_str(), "DEF");
  try {
    const Ellipsoid ellipsoid{crs_->GetSemiMajor(), 1 / crs_->GetInvFlattening()};
    SheetLayers sheet = read_sheet(paths, layout, ellipsoid);
    for (const std::string& file : {paths.point_file, paths.outline_file})
      if (holds_only_nul(file))
        sheet.problems.push_back({file_name_of(file), 0, "nothing but NUL bytes (a file a crash zero-filled); read as empty"});
    for (const FileProblem& problem : sheet.problems)
      CPLError(CE_Warning, CPLE_AppDefined, "%s", problem_text(problem).c_str());
    read_with_problems_ = !sheet.problems.empty();
    read_layers_ = sheet_read_layers(sheet, crs_.get());
  } catch (const textio::UntrappedFailure& failure) {
    CPLError(CE_Failure, CPLE_OpenFailed, "%s: %s", CPLGetFilename(paths.point_file.c_str()),
             std::string(textio::failure_message(failure.code)).c_str());
    return false;
  } catch (const std::bad_alloc&) {
    CPLError(CE_Failure, CPLE_OutOfMemory, "%s: out of memory", CPLGetFilename(path));
    return false;
  }
  if (update) {
    mode_ = Mode::update;
    set_ = file_set_of(path);
    target_.file_name = CPLGetFilename(path);
  }
  SetDescription(path);
  return true;
}

void Dataset::create(const FileSet& set) {
  mode_ = Mode::create;
  set_ = set;
  target_.file_name = CPLGetFilename(set.point_file.c_str());
  SetDescription(set.point_file.c_str());
}

OGRLayer* Dataset::GetLayer(int index) {
  if (index < 0 || index >= GetLayerCount()) return nullptr;
  const auto i = static_cast<std::size_t>(index);
  if (i < read_layers_.size()) return read_layers_[i].get();
  return write_layers_[i - read_layers_.size()].get();
}

int Dataset::TestCapability(const char* capability) {
  if (EQUAL(capability, ODsCCreateLayer)) return mode_ != Mode::read;
  if (EQUAL(capability, ODsCDeleteLayer)) return mode_ == Mode::update;
  return FALSE;
}

OGRLayer* Dataset::ICreateLayer(const char* name, OGRSpatialReference* crs, OGRwkbGeometryType, char**) {
  if (mode_ == Mode::read) {
    CPLError(CE_Failure, CPLE_NotSupported, "%s: opened for reading; layers are created in a new file set",
             GetDescription());
    return nullptr;
  }
  changed_ = true;
  write_layers_.push_back(std::make_unique<WriteLayer>(target_, name, crs, crs_.get()));
  return write_layers_.back().get();
}

OGRErr Dataset::DeleteLayer(int index) {
  if (mode_ != Mode::update || index < 0 || static_cast<std::size_t>(index) >= read_layers_.size()) {
    CPLError(CE_Failure, CPLE_NotSupported, "%s: only a layer read from the file set can be deleted", GetDescription());
    return OGRERR_FAILURE;
  }
  read_layers_.erase(read_layers_.begin() + index);
  changed_ = true;
  return OGRERR_NONE;
}

// The features of the layers kept from the file set being replaced, in their order, as they will
// be written again. False (with the error told) when they cannot all be.
bool Dataset::kept_features(SheetWriter& writer) {
  if (read_layers_.empty()) return true;
  if (read_with_problems_) {
    CPLError(CE_Failure, CPLE_AppDefined,
             "%s: the file set has lines the driver left out on reading (the warnings when it was opened), which "
             "writing its other layers again would lose; nothing is written (replace every layer, or write to a new "
             "file set)",
             target_.file_name.c_str());
    return false;
  }
  WriteTarget kept;
  kept.file_name = target_.file_name;
  for (const auto& read_layer : read_layers_) {
    WriteLayer layer(kept, read_layer->GetName(), crs_.get(), crs_.get());
    read_layer->ResetReading();
    while (OGRFeature* feature = read_layer->GetNextFeature()) {
      const OGRErr written = layer.CreateFeature(feature);
      delete feature;
      if (written != OGRERR_NONE) return false;
    }
  }
  writer.append(kept.writer);
  return true;
}

void Dataset::finish_writing() {
  if (target_.failed) return;  // the refusal was reported; nothing is written
  SheetWriter all;
  if (!kept_features(all)) return;
  all.append(target_.writer);
  write_file_set(all);
}

// The outline file of a digitized sheet is the operator's original: it is never written, and a
// point-record file beside it is written alone when plotmap finds in it every outline the records
// need, as a converted sheet's records do.
void Dataset::write_file_set(const SheetWriter& writer) {
  const char* name = target_.file_name.c_str();
  try {
    if (!exists(set_.sheet_point_file)) return writer.write(set_.point_file, set_.outline_file);
    std::vector<FileProblem> problems;
    const std::vector<OutlineEntry> outlines =
        exists(set_.outline_file) ? read_outline_file(set_.outline_file, problems) : std::vector<OutlineEntry>{};
    if (!exists(set_.outline_file) || !problems.empty() || !writer.outlines_found_in(outlines)) {
      const char* why = problems.empty() ? "it does not hold these features' outlines as plotmap finds them"
                                         : "it has damaged lines (the warnings above), which plotmap may trace instead";
      CPLError(CE_Failure, CPLE_AppDefined,
               "%s: %s beside it is the outline file of the digitized sheet %s, which is left as it is, and %s; "
               "nothing is written (write the file set under another name)",
               name, CPLGetFilename(set_.outline_file.c_str()), CPLGetFilename(set_.sheet_point_file.c_str()), why);
      return;
    }
    writer.write(set_.point_file, "");
  } catch (const textio::UntrappedFailure& failure) {
    CPLError(CE_Failure, CPLE_FileIO, "%s: %s; nothing is written", name,
             std::string(textio::failure_message(failure.code)).c_str());
  } catch (const std::exception& error) {
    CPLError(CE_Failure, CPLE_FileIO, "%s: %s; nothing is written", name, error.what());
  }
}

GDALDataset* open(GDALOpenInfo* info) {
  if (!identify(info)) return nullptr;
  auto dataset = std::make_unique<Dataset>();
  if (!dataset->open(info->pszFilename, info->eAccess == GA_Update)) return nullptr;
  return dataset.release();
}

GDALDataset* create(const char* path, int, int, int bands, GDALDataType, char**) {
  if (bands != 0) {
    CPLError(CE_Failure, CPLE_NotSupported, "MAPSHEET writes vector data only");
    return nullptr;
  }
  if (CPLString(extension_of(path)).toupper() != "PTS") {
    CPLError(CE_Failure, CPLE_AppDefined, "%s: plotmap's point-record file ends in .PTS (its outlines go beside it, in .SAF)",
             CPLGetFilename(path));
    return nullptr;
  }
  // An existing file set is replaced only on request, by opening it for update (ogr2ogr -overwrite),
  // never by creating over it; an outline file with no point-record file beside it may be another
  // set's, and one with a digitized sheet beside it is that sheet's (checked when writing).
  const FileSet set = file_set_of(path);
  if (exists(set.point_file)) {
    CPLError(CE_Failure, CPLE_AppDefined,
             "%s: the file set exists; it is replaced only on request (ogr2ogr -overwrite), and is left as it is",
             CPLGetFilename(path));
    return nullptr;
  }
  if (exists(set.outline_file) && !exists(set.sheet_point_file)) {
    CPLError(CE_Failure, CPLE_AppDefined,
             "%s: %s exists without it (another file set's outlines?) and is left as it is; remove it or write under "
             "another name",
             CPLGetFilename(path), CPLGetFilename(set.outline_file.c_str()));
    return nullptr;
  }
  auto dataset = std::make_unique<Dataset>();
  dataset->create(set);
  return dataset.release();
}

// GDAL deletes a dataset of the output's name before it creates one (ogr2ogr without -overwrite,
// GDALCreate), and which of the two asks cannot be told here: so nothing is deleted, and creating
// over an existing file set is refused instead. ogr2ogr -overwrite replaces a set through update.
CPLErr delete_file_set(const char* path) {
  CPLDebug(driver_name, "%s: not deleted (a file set is replaced only through ogr2ogr -overwrite)", CPLGetFilename(path));
  return CE_Failure;
}

}  // namespace

void register_mapsheet_driver() {
  if (!GDAL_CHECK_VERSION(driver_name)) return;
  if (GDALGetDriverByName(driver_name) != nullptr) return;
  auto* driver = new GDALDriver();
  driver->SetDescription(driver_name);
  driver->SetMetadataItem(GDAL_DCAP_VECTOR, "YES");
  driver->SetMetadataItem(GDAL_DMD_LONGNAME,
                          "Map sheet record files: digitized sheets (.PNT, .SAF) and plotmap point and area records "
                          "(.PTS, .SAF)");
  driver->SetMetadataItem(GDAL_DMD_EXTENSIONS, "PNT PTS SAF");
  driver->SetMetadataItem(GDAL_DCAP_CREATE, "YES");
  driver->SetMetadataItem(GDAL_DCAP_DELETE_LAYER, "YES");
  driver->SetMetadataItem(GDAL_DCAP_MULTIPLE_VECTOR_LAYERS, "YES");
  driver->SetMetadataItem(GDAL_DMD_CREATIONFIELDDATATYPES, "String Integer Integer64 Real");
  driver->pfnIdentify = identify;
  driver->pfnOpen = open;
  driver->pfnCreate = create;
  driver->pfnDelete = delete_file_set;
  GetGDALDriverManager()->RegisterDriver(driver);
}

}  // namespace mapsheet::gis
