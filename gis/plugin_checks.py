"""What the driver's Python tests share: the build's plugin made GDAL's, and checks that are
counted and told, each failing one on a line of its own."""
import os
import sys

failures = []


def use_plugin(plugin_dir):
    """GDAL finds the driver in `plugin_dir`. A sanitizer build's plugin loads only into a program
    that has the sanitizers' runtimes loaded first: they are listed beside it, and the test starts
    again with them."""
    preload = os.path.join(plugin_dir, "ogr_MAPSHEET.preload")
    if os.path.exists(preload) and open(preload).read().strip() and "LD_PRELOAD" not in os.environ:
        os.environ["LD_PRELOAD"] = open(preload).read().strip()
        os.environ.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        os.execv(sys.executable, [sys.executable] + sys.argv)
    os.environ["GDAL_DRIVER_PATH"] = plugin_dir


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)
