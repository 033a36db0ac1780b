#pragma once
// The driver's layers: a read layer giving a sheet layer's features, and a write layer that checks
// each feature against the record layouts and hands it to the sheet writer.

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gis/read_ahead.h"
#include "gis/sheet_layers.h"
#include "gis/sheet_writer.h"
#include "gis/vsi_file.h"
#include "textio/failure.h"

namespace mapsheet::gis {

// A CRS handed to GDAL is counted by its references: features and layers a caller keeps hold it
// past the dataset, which lets go of its own reference only.
struct ReleaseReference {
  void operator()(OGRSpatialReference* crs) const { crs->Release(); }
};
using SharedCrs = std::unique_ptr<OGRSpatialReference, ReleaseReference>;

// The sheet CRS: NAD27 geographic, longitude first (as GIS tools take it).
SharedCrs sheet_crs();

// An open sheet as its read layers share it: the files, what is known of them, and the problems
// already told (each once, however often the features are read).
class OpenSheet {
 public:
  // Opens the files; raises the text layer's failures when the point file cannot be read (53
  // missing, 72 unreadable). `problems` gets those of the opening (a missing outline file, a
  // corner file digitize refuses, a zero-filled file).
  OpenSheet(SheetPaths paths, PointLayout layout, const Ellipsoid& ellipsoid, std::vector<FileProblem>& problems);
  const SheetSources& sources() const { return sources_; }
  // Looks at the files again: when one has changed (digitize appending, a set replaced), opens them
  // anew and forgets what was learnt of them, and gives true.
  bool refresh();
  // How often refresh found a change: a layer's counts and places of an older one are stale.
  unsigned generation() const { return generation_; }
  // Tells each problem not told before, as a GDAL warning.
  void tell(std::vector<FileProblem>& problems);
  // True once any problem was told.
  bool any_problem() const { return !told_.empty(); }

 private:
  void open_files(std::vector<FileProblem>& problems);
  SheetPaths paths_;
  Ellipsoid ellipsoid_;
  SheetSources sources_;
  std::unique_ptr<records::ByteSource> point_file_, outline_file_;
  std::optional<FileStamp> point_stamp_, outline_stamp_, corner_stamp_;
  std::optional<records::OutlineIndex> index_;
  std::vector<FileProblem> told_;
  unsigned generation_ = 0;
};

// A layer read a feature at a time from the sheet's files. Feature numbers count from 1 in file
// order.
class ReadLayer final : public OGRLayer {
 public:
  ReadLayer(OpenSheet& sheet, LayerKind kind, const char* name, OGRwkbGeometryType type, OGRSpatialReference* crs);
  ~ReadLayer() override;
  OGRFeatureDefn* defn() { return defn_; }

  void ResetReading() override;
  OGRFeature* GetNextFeature() override;
  OGRFeature* GetFeature(GIntBig fid) override;
  GIntBig GetFeatureCount(int force) override;
  OGRErr GetExtent(OGREnvelope* extent, int force) override;
  OGRErr GetExtent(int geometry_field, OGREnvelope* extent, int force) override {
    return geometry_field == 0 ? GetExtent(extent, force) : OGRLayer::GetExtent(geometry_field, extent, force);
  }
  OGRFeatureDefn* GetLayerDefn() override { return defn_; }
  int TestCapability(const char* capability) override;

 private:
  void forget_if_stale();
  void start_reading();
  std::optional<SheetFeature> read_next(std::vector<FileProblem>& problems);
  std::optional<SheetFeature> next_of(SheetCursor& cursor, std::size_t index, std::vector<FileProblem>& problems);
  std::optional<SheetFeature> read_at(SheetCursor& cursor, std::size_t index);
  void tell_read_failure(const textio::UntrappedFailure& failure) const;
  OGRFeature* to_feature(const SheetFeature& feature, GIntBig fid) const;
  void count_all();
  // Where every checkpoint_interval-th feature begins, for the features read so far: a feature read
  // again by its number is read on from the one before it, and the layer keeps a word a feature.
  static constexpr std::size_t checkpoint_interval = 64;
  OpenSheet& sheet_;
  LayerKind kind_;
  OGRFeatureDefn* defn_;
  OGRSpatialReference* crs_;
  // The sequential reading: the cursor, the number of the next feature it reads (from 0), and for
  // the areas the read-ahead that sizes them; next_fid_ is the next feature handed out.
  std::optional<SheetCursor> cursor_;
  std::size_t read_index_ = 0;
  std::optional<SizedReadAhead> ahead_;
  GIntBig next_fid_ = 1;
  unsigned generation_ = 0;
  std::vector<SheetCursor::Place> checkpoints_;
  std::optional<GIntBig> count_;
  std::optional<OGREnvelope> extent_;
};

// The three layers of a sheet.
std::vector<std::unique_ptr<ReadLayer>> sheet_read_layers(OpenSheet& sheet, OGRSpatialReference* crs);

// What a write layer reports to its dataset.
struct WriteTarget {
  std::string file_name;  // for messages
  SheetWriter writer;
  bool failed = false;  // a feature was refused: nothing is written at the end
  bool warn_of_fields = true;  // a field the files cannot hold is said
};

class WriteLayer final : public OGRLayer {
 public:
  WriteLayer(WriteTarget& target, const char* name, const OGRSpatialReference* source_crs, OGRSpatialReference* crs);
  ~WriteLayer() override;

  void ResetReading() override {}
  OGRFeature* GetNextFeature() override { return nullptr; }
  OGRFeatureDefn* GetLayerDefn() override { return defn_; }
  int TestCapability(const char* capability) override;
  OGRErr CreateField(OGRFieldDefn* field, int approx_ok) override;
  OGRErr ICreateFeature(OGRFeature* feature) override;

 private:
  OGRErr refuse(const OGRFeature* feature, const std::string& why);
  WriteTarget& target_;
  OGRFeatureDefn* defn_;
  std::unique_ptr<OGRCoordinateTransformation> to_sheet_;  // none when the source is in the sheet CRS
};

}  // namespace mapsheet::gis
