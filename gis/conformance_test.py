#!/usr/bin/python3
"""The read checks of GDAL's test_ogrsf, for where that program is not installed, on the demo sheet
and a plotmap file set: the count equals the features read, a feature read again by its number is
the one read in order, numbers past the end give none, a new reading repeats the first, the extent
holds every geometry, and spatial and attribute filters give what filtering by hand gives.

    conformance_test.py <plugin dir> <testdata dir> <examples dir>

Exits 77 (the test's skip code) with a line saying why when GDAL's Python bindings are missing.
"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
from plugin_checks import check, failures, use_plugin

use_plugin(sys.argv[1])
try:
    from osgeo import gdal, ogr
except ImportError as error:
    print(f"SKIP: GDAL's Python bindings are not installed ({error}; Debian package python3-gdal)")
    sys.exit(77)
gdal.UseExceptions()


def described(feature):
    return (feature.GetFID(), [feature.GetField(i) for i in range(feature.GetFieldCount())],
            feature.GetGeometryRef().ExportToWkt())


for path in (os.path.join(sys.argv[2], "DEMOSHT.PNT"), os.path.join(sys.argv[3], "PARCELS.PTS")):
    dataset = gdal.OpenEx(path, gdal.OF_VECTOR)
    for layer in (dataset.GetLayer(i) for i in range(dataset.GetLayerCount())):
        name = f"{os.path.basename(path)} {layer.GetName()}"
        features, envelopes = [], {}
        for f in layer:
            features.append(described(f))
            envelopes[f.GetFID()] = f.GetGeometryRef().GetEnvelope()
        layer.ResetReading()
        check([described(f) for f in layer] == features, f"{name}: a second reading differs")
        check(layer.GetNextFeature() is None, f"{name}: a feature after the end")
        check(layer.GetFeatureCount() == len(features), f"{name}: count {layer.GetFeatureCount()}, read {len(features)}")
        check(len({f[0] for f in features}) == len(features), f"{name}: feature numbers repeat")
        for fid, fields, wkt in features:
            again = layer.GetFeature(fid)
            check(again is not None and described(again) == (fid, fields, wkt), f"{name}: feature {fid} read again differs")
        for fid in (-1, 0, len(features) + 1):
            check(layer.GetFeature(fid) is None, f"{name}: feature {fid} exists")
        if not features:
            continue
        west, east, south, north = layer.GetExtent()
        for fid, (w, e, s, n) in envelopes.items():
            check(west <= w and e <= east and south <= s and n <= north, f"{name}: feature {fid} outside the extent")
        # A filter over the west half of the extent, and one on the first feature's identifier.
        box = ogr.CreateGeometryFromWkt(
            f"POLYGON(({west} {south},{(west + east) / 2} {south},{(west + east) / 2} {north},{west} {north},{west} {south}))")
        layer.SetSpatialFilter(box)
        layer.ResetReading()
        inside = sorted(f.GetFID() for f in layer)
        layer.SetSpatialFilter(None)
        layer.ResetReading()
        by_hand = sorted(f.GetFID() for f in layer if f.GetGeometryRef().Intersects(box))
        check(inside == by_hand, f"{name}: the spatial filter gives {len(inside)}, not {len(by_hand)}")
        first_identifier = features[0][1][0]
        layer.SetAttributeFilter(f"identifier = '{first_identifier}'")
        layer.ResetReading()
        chosen = sorted(f.GetFID() for f in layer)
        check(layer.GetFeatureCount() == len(chosen), f"{name}: the filtered count differs from the features read")
        layer.SetAttributeFilter(None)
        check(chosen == sorted(fid for fid, fields, _ in features if fields[0] == first_identifier),
              f"{name}: the attribute filter")
if failures:
    sys.exit(1)
print("conformance: all checks passed")
