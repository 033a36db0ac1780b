#include "gis/ogr_driver.h"

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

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

int identify(GDALOpenInfo* info) {
  const std::string extension = CPLString(extension_of(info->pszFilename)).toupper();
  if (extension != "PNT" && extension != "PTS" && extension != "SAF") return FALSE;
  return info->fpL != nullptr && looks_like_record_text(info);
}

class Dataset final : public GDALDataset {
 public:
  Dataset() : crs_(sheet_crs()) {}
  ~Dataset() override;
  bool open(const char* path);
  void create(const char* path);

  int GetLayerCount() override { return writing_ ? static_cast<int>(write_layers_.size()) : static_cast<int>(read_layers_.size()); }
  OGRLayer* GetLayer(int index) override;
  int TestCapability(const char* capability) override;
  OGRLayer* ICreateLayer(const char* name, OGRSpatialReference* crs, OGRwkbGeometryType type, char** options) override;

 private:
  void finish_writing();
  std::unique_ptr<OGRSpatialReference> crs_;
  std::vector<std::unique_ptr<ReadLayer>> read_layers_;
  bool writing_ = false;
  std::string point_path_, outline_path_;
  WriteTarget target_;
  std::vector<std::unique_ptr<WriteLayer>> write_layers_;
};

Dataset::~Dataset() {
  if (writing_) finish_writing();
}

bool Dataset::open(const char* path) {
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
  if (layout == PointLayout::record_line) paths.corner_file = sibling(paths.point_file.c_str(), "DEF");
  try {
    const Ellipsoid ellipsoid{crs_->GetSemiMajor(), 1 / crs_->GetInvFlattening()};
    const SheetLayers sheet = read_sheet(paths, layout, ellipsoid);
    for (const FileProblem& problem : sheet.problems)
      CPLError(CE_Warning, CPLE_AppDefined, "%s", problem_text(problem).c_str());
    read_layers_ = sheet_read_layers(sheet, crs_.get());
  } catch (const textio::UntrappedFailure& failure) {
    CPLError(CE_Failure, CPLE_OpenFailed, "%s: %s", CPLGetFilename(paths.point_file.c_str()),
             std::string(textio::failure_message(failure.code)).c_str());
    return false;
  } catch (const std::bad_alloc&) {
    CPLError(CE_Failure, CPLE_OutOfMemory, "%s: out of memory", CPLGetFilename(path));
    return false;
  }
  SetDescription(path);
  return true;
}

void Dataset::create(const char* path) {
  writing_ = true;
  point_path_ = path;
  outline_path_ = sibling(path, "SAF");
  target_.file_name = CPLGetFilename(path);
  SetDescription(path);
}

OGRLayer* Dataset::GetLayer(int index) {
  if (index < 0 || index >= GetLayerCount()) return nullptr;
  if (writing_) return write_layers_[static_cast<std::size_t>(index)].get();
  return read_layers_[static_cast<std::size_t>(index)].get();
}

int Dataset::TestCapability(const char* capability) {
  return writing_ && EQUAL(capability, ODsCCreateLayer);
}

OGRLayer* Dataset::ICreateLayer(const char* name, OGRSpatialReference* crs, OGRwkbGeometryType, char**) {
  if (!writing_) {
    CPLError(CE_Failure, CPLE_NotSupported, "%s: opened for reading; layers are created in a new file set",
             GetDescription());
    return nullptr;
  }
  write_layers_.push_back(std::make_unique<WriteLayer>(target_, name, crs, crs_.get()));
  return write_layers_.back().get();
}

void Dataset::finish_writing() {
  if (target_.failed) return;  // the refusal was reported; no partial file set is left
  try {
    target_.writer.write(point_path_, outline_path_);
  } catch (const textio::UntrappedFailure& failure) {
    CPLError(CE_Failure, CPLE_FileIO, "%s: %s; nothing is written", target_.file_name.c_str(),
             std::string(textio::failure_message(failure.code)).c_str());
  } catch (const std::exception& error) {
    CPLError(CE_Failure, CPLE_FileIO, "%s: %s; nothing is written", target_.file_name.c_str(), error.what());
  }
}

GDALDataset* open(GDALOpenInfo* info) {
  if (!identify(info)) return nullptr;
  if (info->eAccess == GA_Update) {
    CPLError(CE_Failure, CPLE_NotSupported, "%s: the MAPSHEET driver opens sheets for reading only",
             CPLGetFilename(info->pszFilename));
    return nullptr;
  }
  auto dataset = std::make_unique<Dataset>();
  if (!dataset->open(info->pszFilename)) return nullptr;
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
  auto dataset = std::make_unique<Dataset>();
  dataset->create(path);
  return dataset.release();
}

// GDAL deletes a dataset of the same name before it creates one (ogr2ogr's output, GDALCreate). A
// digitized sheet is the operator's original and a name ending in .PNT or .SAF is refused before
// anything is written, so only a plotmap file set is deleted, and as a whole: its point-record
// file with the outline file beside it, never one without the other.
CPLErr delete_file_set(const char* path) {
  if (CPLString(extension_of(path)).toupper() != "PTS") {
    CPLError(CE_Failure, CPLE_NotSupported,
             "%s: the MAPSHEET driver deletes plotmap file sets (.PTS with its .SAF) only; "
             "a digitized sheet is left as it is",
             CPLGetFilename(path));
    return CE_Failure;
  }
  for (const std::string& file : {std::string(path), sibling(path, "SAF")}) {
    if (exists(file) && VSIUnlink(file.c_str()) != 0) {
      CPLError(CE_Failure, CPLE_FileIO, "%s: cannot be deleted", CPLGetFilename(file.c_str()));
      return CE_Failure;
    }
  }
  return CE_None;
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
  driver->SetMetadataItem(GDAL_DCAP_MULTIPLE_VECTOR_LAYERS, "YES");
  driver->SetMetadataItem(GDAL_DMD_CREATIONFIELDDATATYPES, "String Integer Integer64 Real");
  driver->pfnIdentify = identify;
  driver->pfnOpen = open;
  driver->pfnCreate = create;
  driver->pfnDelete = delete_file_set;
  GetGDALDriverManager()->RegisterDriver(driver);
}

}  // namespace mapsheet::gis
