#pragma once
// The driver's layers: a read layer holding a sheet layer's features, and a write layer that checks
// each feature against the record layouts and hands it to the sheet writer.

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <memory>
#include <string>
#include <vector>

#include "gis/sheet_layers.h"
#include "gis/sheet_writer.h"

namespace mapsheet::gis {

// The sheet CRS: NAD27 geographic, longitude first (as GIS tools take it).
std::unique_ptr<OGRSpatialReference> sheet_crs();

class ReadLayer final : public OGRLayer {
 public:
  ReadLayer(const char* name, OGRwkbGeometryType type, OGRSpatialReference* crs);
  ~ReadLayer() override;
  OGRFeatureDefn* defn() { return defn_; }
  void add(std::unique_ptr<OGRFeature> feature);

  void ResetReading() override { next_ = 0; }
  OGRFeature* GetNextFeature() override;
  OGRFeature* GetFeature(GIntBig fid) override;
  GIntBig GetFeatureCount(int force) override;
  OGRFeatureDefn* GetLayerDefn() override { return defn_; }
  int TestCapability(const char* capability) override;

 private:
  OGRFeatureDefn* defn_;
  std::vector<std::unique_ptr<OGRFeature>> features_;
  std::size_t next_ = 0;
};

// The three layers of a sheet as read.
std::vector<std::unique_ptr<ReadLayer>> sheet_read_layers(const SheetLayers& sheet, OGRSpatialReference* crs);

// What a write layer reports to its dataset.
struct WriteTarget {
  std::string file_name;  // for messages
  SheetWriter writer;
  bool failed = false;  // a feature was refused: nothing is written at the end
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
  long features_seen_ = 0;
};

}  // namespace mapsheet::gis
