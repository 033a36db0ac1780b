#!/usr/bin/python3
"""The driver as QGIS meets it, through PyQGIS with no display: the demo sheet's layers, counts,
CRS and attributes, a picture rendered with the features where they belong, and a layer that
follows a sheet while it grows.

    qgis_test.py <plugin dir> <testdata dir> <scratch dir>

Exits 77 (the test's skip code) with a line saying why when PyQGIS is not installed.
"""
import os
import shutil
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
from plugin_checks import check, failures, use_plugin

plugin_dir, testdata, work = sys.argv[1:4]
use_plugin(plugin_dir)
os.environ["QT_QPA_PLATFORM"] = "offscreen"
runtime_dir = work + ".runtime"  # Qt wants one of its own, private
os.makedirs(runtime_dir, mode=0o700, exist_ok=True)
os.chmod(runtime_dir, 0o700)
os.environ["XDG_RUNTIME_DIR"] = runtime_dir
try:
    from qgis.core import (QgsApplication, QgsFillSymbol, QgsLineSymbol, QgsMapRendererSequentialJob,
                           QgsMapSettings, QgsMarkerSymbol, QgsPointXY, QgsRectangle, QgsVectorLayer)
    from qgis.PyQt.QtCore import QSize
    from qgis.PyQt.QtGui import QColor
except ImportError as error:
    print(f"SKIP: PyQGIS is not installed ({error}); tools/install_deps.sh's qgis group installs it")
    sys.exit(77)

def crlf_text(lines):
    """A text file as the programs write it: CR LF ends, the end mark, NUL to its 128-byte block."""
    data = "".join(line + "\r\n" for line in lines).encode() + b"\x1a"
    return data + b"\0" * (-len(data) % 128)


def layer(path, name):
    return QgsVectorLayer(f"{path}|layername={name}", name, "ogr")


def render(layers, extent, size=400):
    settings = QgsMapSettings()
    settings.setLayers(layers)
    settings.setDestinationCrs(layers[0].crs())
    settings.setExtent(extent)
    settings.setOutputSize(QSize(size, size))
    settings.setBackgroundColor(QColor(255, 255, 255))
    job = QgsMapRendererSequentialJob(settings)
    job.start()
    job.waitForFinished()
    return job.renderedImage(), settings.mapToPixel()


def colour_at(image, to_pixel, x, y):
    pixel = to_pixel.transform(QgsPointXY(x, y))
    return QColor(image.pixel(int(round(pixel.x())), int(round(pixel.y()))))


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
for name in ("DEMOSHT.PNT", "DEMOSHT.SAF", "DEMOSHT.DEF"):
    shutil.copy(os.path.join(testdata, name), work)
sheet = os.path.join(work, "DEMOSHT.PNT")

app = QgsApplication([], False)
app.initQgis()

# Layers, counts, CRS, attributes: the demo sheet's spring, stream and pond.
points, lines, areas = (layer(sheet, name) for name in ("points", "lines", "areas"))
for each, count in ((points, 3), (lines, 1), (areas, 1)):
    check(each.isValid(), f"layer {each.name()} does not open")
    check(each.featureCount() == count, f"layer {each.name()}: {each.featureCount()} features, not {count}")
    check(each.crs().authid() == "EPSG:4267", f"layer {each.name()}: CRS {each.crs().authid()}")
check([f.name() for f in points.fields()] == ["identifier", "code"], "points fields")
check([f.attributes() for f in points.getFeatures()] == [["30001", "A"], ["30002", "A"], ["30003", ""]],
      "points attributes")
pond = next(areas.getFeatures())
check(pond["identifier"] == "30001" and abs(pond["printed_area"] - 1.45) < 1e-9, "the pond's printed area")
check(next(lines.getFeatures())["identifier"] == "30002", "the stream")

# A picture: red points, a green stream, a blue pond, each where its coordinates put it.
points.renderer().setSymbol(QgsMarkerSymbol.createSimple({"color": "255,0,0", "size": "3", "outline_style": "no"}))
lines.renderer().setSymbol(QgsLineSymbol.createSimple({"color": "0,160,0", "width": "1.5"}))
areas.renderer().setSymbol(QgsFillSymbol.createSimple({"color": "0,0,255", "outline_style": "no"}))
extent = QgsRectangle(points.extent())
extent.combineExtentWith(lines.extent())
extent.combineExtentWith(areas.extent())
extent.grow(0.005)
image, to_pixel = render([points, lines, areas], extent)
for feature in points.getFeatures():
    point = feature.geometry().asPoint()
    colour = colour_at(image, to_pixel, point.x(), point.y())
    check(colour.red() > 200 and colour.green() < 80, f"point {feature['identifier']} not drawn red at its place")
inside = pond.geometry().pointOnSurface().asPoint()
colour = colour_at(image, to_pixel, inside.x(), inside.y())
check(colour.blue() > 200 and colour.red() < 80, "the pond not drawn blue at its place")
vertex = next(lines.getFeatures()).geometry().asPolyline()[0]
colour = colour_at(image, to_pixel, vertex.x(), vertex.y())
check(colour.green() > 100 and colour.red() < 80, "the stream not drawn green at its place")
outside = colour_at(image, to_pixel, extent.xMinimum() + 0.001, extent.yMinimum() + 0.001)
check(outside.name() == "#ffffff", "the corner of the picture is not background")

# A sheet being digitized: the layers show the new feature at their next reading, with no reopening.
point_lines = [line for line in open(os.path.join(testdata, "DEMOSHT.PNT"), "rb").read().split(b"\x1a")[0]
               .decode().split("\r\n") if line]
outline_text = open(os.path.join(testdata, "DEMOSHT.SAF"), "rb").read().split(b"\x1a")[0].decode()
outlines = outline_text.split("EOD\r\n")
grow = os.path.join(work, "GROW.PNT")


def digitized(count):
    """The sheet after `count` features, as digitize leaves it."""
    with open(grow, "wb") as f:
        f.write(crlf_text(point_lines[:count]))
    with open(os.path.join(work, "GROW.SAF"), "wb") as f:
        f.write(crlf_text("EOD\r\n".join(outlines[:count] + [""]).split("\r\n")[:-1]))


digitized(1)
growing_points, growing_lines = layer(grow, "points"), layer(grow, "lines")
check([f["identifier"] for f in growing_points.getFeatures()] == ["30001"], "the growing sheet before")
check(growing_lines.featureCount() == 0, "the growing sheet has a line before the stream")
digitized(2)
check([f["identifier"] for f in growing_points.getFeatures()] == ["30001", "30002"],
      "a new reading of the growing sheet does not show the stream's point")
check([f["identifier"] for f in growing_lines.getFeatures()] == ["30002"],
      "a new reading of the growing sheet does not show the stream")
growing_points.reload()
check(growing_points.featureCount() == 2, f"after a reload, {growing_points.featureCount()} points, not 2")
growing_points.renderer().setSymbol(QgsMarkerSymbol.createSimple({"color": "255,0,0", "size": "3"}))
image, to_pixel = render([growing_points], extent)
stream_point = [f for f in growing_points.getFeatures() if f["identifier"] == "30002"][0].geometry().asPoint()
check(colour_at(image, to_pixel, stream_point.x(), stream_point.y()).red() > 200, "the new point is not drawn")

if not failures:
    print("QGIS: all checks passed")
sys.stdout.flush()
# Layers still held when QGIS's providers unload make the interpreter's own ending crash (a known
# PyQGIS trait), so the test ends here, its verdict given.
app.exitQgis()
os._exit(1 if failures else 0)
