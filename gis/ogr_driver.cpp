#include "gis/ogr_driver.h"

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "gis/ogr_layers.h"
#include "gis/sheet_layers.h"
#include "gis/vsi_file.h"
#include "records/field_columns.h"
#include "records/point_record.h"
#include "records/record_line.h"
#include "textio/failure.h"

namespace mapsheet::gis {
namespace {

// Where ogrinfo --format MAPSHEET sends its reader: the driver's guide as installed.
constexpr const char* help_topic = GIS_HELP_TOPIC;

std::string extension_of(const char* path) { return CPLGetExtension(path); }

bool exists(const std::string& path) { return file_exists(path); }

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

bool header_only_nul(const GDALOpenInfo* info) {
  return info->nHeaderBytes > 0 &&
         std::all_of(info->pabyHeader, info->pabyHeader + info->nHeaderBytes, [](GByte c) { return c == 0; });
}

bool is_standard_input(const char* path) { return STARTS_WITH(path, "/vsistdin/"); }

// Standard input has no name to tell its kind: its first line does, a record line (digitize's
// point file) or a point-record line (plotmap's).
std::optional<PointLayout> layout_of_first_line(const GDALOpenInfo* info) {
  const auto* header = reinterpret_cast<const char*>(info->pabyHeader);
  const std::string_view text(header, static_cast<std::size_t>(info->nHeaderBytes));
  const std::string_view line = text.substr(0, text.find_first_of("\r\n\x1a"));
  if (records::first_column_off_pattern(line, records::record_line_pattern) == 0) return PointLayout::record_line;
  if (records::first_column_off_pattern(line, records::point_record_pattern) == 0) return PointLayout::point_record;
  return std::nullopt;
}

int identify(GDALOpenInfo* info) {
  if (is_standard_input(info->pszFilename)) return info->fpL != nullptr && layout_of_first_line(info).has_value();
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
  // Opens a sheet by the name of one of its files; `standard_input` gives the layout of a point
  // file read from /vsistdin/. False (the error told) when it cannot be read.
  // `area_file`, when not empty, names the outline file.
  bool open(const char* path, bool update, std::optional<PointLayout> standard_input, const std::string& area_file);
  void create(const FileSet& set);

  int GetLayerCount() override { return static_cast<int>(read_layers_.size() + write_layers_.size()); }
  OGRLayer* GetLayer(int index) override;
  int TestCapability(const char* capability) override;
  OGRLayer* ICreateLayer(const char* name, OGRSpatialReference* crs, OGRwkbGeometryType type, char** options) override;
  OGRErr DeleteLayer(int index) override;
  // ogr2ogr's transactions, by which -skipfailures takes back a refused feature and goes on: a
  // refusal that no new transaction follows (ogr2ogr stopping) leaves nothing written.
  OGRErr StartTransaction(int force) override;
  OGRErr CommitTransaction() override;
  OGRErr RollbackTransaction() override;

 private:
  enum class Mode { read, create, update };
  void finish_writing();
  bool kept_features(SheetWriter& writer);
  void write_file_set(const SheetWriter& writer);
  SharedCrs crs_;
  Mode mode_ = Mode::read;
  std::unique_ptr<OpenSheet> sheet_;  // before its layers, which read it until they go
  std::vector<std::unique_ptr<ReadLayer>> read_layers_;
  bool changed_ = false;  // update: a layer was deleted or created
  FileSet set_;
  WriteTarget target_;
  std::vector<std::unique_ptr<WriteLayer>> write_layers_;
  std::optional<SheetWriter::Count> transaction_start_;
  bool rolled_back_ = false;
  long skipped_ = 0;
};

Dataset::~Dataset() {
  if (mode_ == Mode::create || (mode_ == Mode::update && changed_)) finish_writing();
}

bool Dataset::open(const char* path, bool update, std::optional<PointLayout> standard_input,
                   const std::string& area_file) {
  const std::string extension = CPLString(extension_of(path)).toupper();
  SheetPaths paths;
  PointLayout layout = PointLayout::record_line;
  if (standard_input) {
    // A point file alone: its outline file has no name beside it.
    paths.point_file = path;
    layout = *standard_input;
    update = false;
  } else if (extension == "SAF") {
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
  if (!area_file.empty()) {
    paths.outline_file = area_file;
    update = false;  // the set's own outline file is not the one read
  }
  if (update && extension != "PTS" && !standard_input) {
    // A digitized sheet is digitize's to write; QGIS asks for update first on every layer it loads,
    // so this is said quietly and it opens the sheet for reading next.
    CPLDebug(driver_name, "%s: a digitized sheet opens for reading only (a plotmap file set NAME.PTS opens for update)",
             CPLGetFilename(path));
    return false;
  }
  if (layout == PointLayout::record_line && !standard_input) paths.corner_file = sibling(paths.point_file, "DEF");
  try {
    const Ellipsoid ellipsoid{crs_->GetSemiMajor(), 1 / crs_->GetInvFlattening()};
    std::vector<FileProblem> problems;
    sheet_ = std::make_unique<OpenSheet>(paths, layout, ellipsoid, problems);
    sheet_->tell(problems);
    read_layers_ = sheet_read_layers(*sheet_, crs_.get());
  } catch (const textio::UntrappedFailure& failure) {
    const std::string problem = open_problem(paths.point_file);
    CPLError(CE_Failure, CPLE_OpenFailed, "%s: %s", CPLGetFilename(paths.point_file.c_str()),
             problem.empty() ? std::string(textio::failure_message(failure.code)).c_str() : problem.c_str());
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
  if (EQUAL(capability, ODsCCreateLayer) || EQUAL(capability, ODsCTransactions)) return mode_ != Mode::read;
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

OGRErr Dataset::StartTransaction(int) {
  if (mode_ == Mode::read) return OGRERR_UNSUPPORTED_OPERATION;
  if (transaction_start_) return OGRERR_FAILURE;
  if (rolled_back_ && target_.failed) {
    // A refused feature taken back, and the conversion goes on without it.
    target_.failed = false;
    ++skipped_;
  }
  rolled_back_ = false;
  transaction_start_ = target_.writer.count();
  return OGRERR_NONE;
}

OGRErr Dataset::CommitTransaction() {
  if (!transaction_start_) return OGRERR_FAILURE;
  transaction_start_.reset();
  return OGRERR_NONE;
}

OGRErr Dataset::RollbackTransaction() {
  if (!transaction_start_) return OGRERR_FAILURE;
  target_.writer.take_back_to(*transaction_start_);
  transaction_start_.reset();
  rolled_back_ = true;
  return OGRERR_NONE;
}

// The features of the layers kept from the file set being replaced, in their order, as they will
// be written again. False (with the error told) when they cannot all be.
bool Dataset::kept_features(SheetWriter& writer) {
  if (read_layers_.empty()) return true;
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
  if (sheet_->any_problem()) {
    CPLError(CE_Failure, CPLE_AppDefined,
             "%s: the file set has lines the driver left out on reading (the warnings when it was opened), which "
             "writing its other layers again would lose; nothing is written (replace every layer, or write to a new "
             "file set)",
             target_.file_name.c_str());
    return false;
  }
  writer.append(kept.writer);
  return true;
}

void Dataset::finish_writing() {
  if (target_.failed) {
    CPLError(CE_Failure, CPLE_AppDefined,
             "%s: nothing is written, as a feature was refused (ogr2ogr -skipfailures writes the others)",
             target_.file_name.c_str());
    return;
  }
  if (skipped_ > 0)
    CPLError(CE_Warning, CPLE_AppDefined, "%s: written without the %ld refused feature%s", target_.file_name.c_str(),
             skipped_, skipped_ == 1 ? "" : "s");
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
    std::vector<OutlineEntry> outlines;
    if (exists(set_.outline_file)) {
      VsiFile file(set_.outline_file);
      records::OutlineFileReader reader(file, file_name_of(set_.outline_file));
      while (std::optional<OutlineEntry> outline = reader.next(problems)) outlines.push_back(std::move(*outline));
    }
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
  const std::optional<PointLayout> standard_input =
      is_standard_input(info->pszFilename) ? layout_of_first_line(info) : std::nullopt;
  const char* area_file = CSLFetchNameValue(info->papszOpenOptions, "AREA_FILE");
  if (!dataset->open(info->pszFilename, info->eAccess == GA_Update, standard_input, area_file ? area_file : ""))
    return nullptr;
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
  if (STARTS_WITH(path, "/vsi")) {
    CPLError(CE_Failure, CPLE_NotSupported, "%s: the MAPSHEET driver writes plain files only (plotmap reads them)", path);
    return nullptr;
  }
  if (const std::string problem = plotmap_name_problem(path); !problem.empty()) {
    CPLError(CE_Failure, CPLE_AppDefined, "%s: %s; nothing is written", CPLGetFilename(path), problem.c_str());
    return nullptr;
  }
  if (const std::string folder = CPLGetPath(path); access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) {
    CPLError(CE_Failure, CPLE_FileIO, "%s: its folder %s cannot be written in (%s); nothing is written",
             CPLGetFilename(path), folder.empty() ? "." : folder.c_str(), std::strerror(errno));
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
  driver->SetMetadataItem(GDAL_DCAP_VIRTUALIO, "YES");
  driver->SetMetadataItem(GDAL_DMD_HELPTOPIC, help_topic);
  driver->SetMetadataItem(GDAL_DMD_OPENOPTIONLIST,
                          "<OpenOptionList>"
                          "  <Option name='AREA_FILE' type='string' description='the outline file (.SAF) to read the "
                          "outlines from instead of the one beside the point file, as a plotmap answers file may name "
                          "another'/>"
                          "</OpenOptionList>");
  // Nothing to choose when writing: the record layouts are fixed. Declared, so that GDAL warns of
  // a mistyped option rather than taking it silently.
  driver->SetMetadataItem(GDAL_DMD_CREATIONOPTIONLIST, "<CreationOptionList/>");
  driver->SetMetadataItem(GDAL_DS_LAYER_CREATIONOPTIONLIST, "<LayerCreationOptionList/>");
  driver->SetMetadataItem(GDAL_DCAP_MULTIPLE_VECTOR_LAYERS, "YES");
  driver->SetMetadataItem(GDAL_DMD_CREATIONFIELDDATATYPES, "String Integer Integer64 Real");
  driver->pfnIdentify = identify;
  driver->pfnOpen = open;
  driver->pfnCreate = create;
  driver->pfnDelete = delete_file_set;
  GetGDALDriverManager()->RegisterDriver(driver);
}

}  // namespace mapsheet::gis
