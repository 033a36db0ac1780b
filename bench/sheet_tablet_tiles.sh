#!/usr/bin/env bash
# sheet_tablet on a 600 dpi scan of a whole sheet, 13,000 x 16,000 pixels (RGB, a striped LZW TIFF
# without overviews, as scanners write them), against the same sheet at 6,500 x 8,000 (a quarter
# of the pixels):
#  - start: until the address is printed (the scan opened, its reduced copy made once);
#  - first view: the page in headless Chromium, from the address to every tile of the first view
#    drawn (goal: under 1 s);
#  - tiles: every tile of a sample at each zoom, fetched one at a time (goal: each under 50 ms);
#  - memory: the server's peak resident memory at both sizes after the same tiles (goal: flat, the
#    large at most 1.2 times the quarter).
#
#   bash bench/sheet_tablet_tiles.sh <build dir>
set -euo pipefail

build=${1:?usage: sheet_tablet_tiles.sh <build dir>}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tablet="$build/bin/sheet_tablet"
[[ -x $tablet ]] || { echo "missing $tablet: build first" >&2; exit 1; }
command -v curl > /dev/null || { echo "tile times need curl" >&2; exit 1; }

first_view_goal_s=1
tile_goal_ms=50
flat_goal=1.2
tiles_per_zoom=24

work=$(mktemp -d "${TMPDIR:-/tmp}/sheet_tablet_tiles.XXXXXX")
server=
cleanup() {
  [[ -n $server ]] && kill "$server" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

bash "$here/screen/testdata/make_sheet_scan.sh" sheet.tif
for size in "13000 16000" "6500 8000"; do
  set -- $size
  gdal_translate -q -outsize "$1" "$2" -r bilinear -co COMPRESS=LZW -co PROFILE=BASELINE sheet.tif "scan_$1.tif"
done
echo "scans: $(du -h scan_13000.tif | cut -f1) at 13,000 x 16,000, $(du -h scan_6500.tif | cut -f1) at 6,500 x 8,000"

cat > first_view.mjs << 'JS'
import { createRequire } from 'node:module';
import path from 'node:path';
const { chromium } = createRequire(path.join(process.env.NPM_DIR, 'package.json'))('playwright-core');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
const started = Date.now();
await page.goto(process.argv[2]);
// Every tile of the view loaded and drawn.
await page.waitForFunction(() => {
  const tiles = [...document.querySelectorAll('img.leaflet-tile')];
  return tiles.length > 0 && tiles.every((tile) => tile.complete && tile.naturalWidth > 0);
}, null, { polling: 'raf', timeout: 60000 });
console.log(((Date.now() - started) / 1000).toFixed(3), await page.evaluate(() => document.querySelectorAll('img.leaflet-tile').length));
await browser.close();
JS

# Starts sheet_tablet on `scan`; sets address and start_s.
start_server() {
  local began=$(date +%s.%N)
  : > "server_$2.txt"
  "$tablet" --dpi 600 "$1" > "server_$2.txt" 2>&1 &
  server=$!
  while [[ $(wc -l < "server_$2.txt") -lt 2 ]]; do
    kill -0 "$server" 2> /dev/null || { cat "server_$2.txt" >&2; exit 1; }
    sleep 0.02
  done
  start_s=$(echo "$(date +%s.%N) - $began" | bc)
  address=$(sed -n 2p "server_$2.txt")
}

# Its peak resident memory (kB) is kept in memory_<size>.txt as it stops.
stop_server() {
  sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$server/status" > "memory_$1.txt"
  kill "$server"
  wait "$server" 2> /dev/null || true
  server=
}

# The slowest and the median tile of a sample at every zoom, one request at a time (ms).
tile_times() {
  local base=${address%%\?*} token=${address#*token=}
  local scan_info lowest width height
  scan_info=$(curl -s "${base}api/scan?token=$token")
  lowest=$(echo "$scan_info" | sed 's/.*"lowest_zoom":\(-\?[0-9]*\).*/\1/')
  width=$(echo "$scan_info" | sed 's/.*"width":\([0-9]*\).*/\1/')
  height=$(echo "$scan_info" | sed 's/.*"height":\([0-9]*\).*/\1/')
  : > tiles.txt
  for ((zoom = 0; zoom >= lowest; zoom--)); do
    local span=$((256 << -zoom)) columns rows
    columns=$(((width + span - 1) / span))
    rows=$(((height + span - 1) / span))
    for ((i = 0; i < tiles_per_zoom; i++)); do
      curl -s -o /dev/null -w "%{time_total} $zoom\n" \
        "${base}tiles/$zoom/$((RANDOM % columns))/$((RANDOM % rows)).png?token=$token" >> tiles.txt
    done
  done
  sort -n tiles.txt | awk '{ t[NR] = $1 * 1000 } END { printf "%.1f %.1f %d\n", t[NR], t[int((NR + 1) / 2)], NR }'
}

start_server scan_13000.tif large
echo "start (scan opened, reduced copy made): $(printf %.2f "$start_s") s"
if [[ -x /usr/bin/chromium ]]; then
  NPM_DIR="$build/screen/npm" node first_view.mjs "$address" > view.txt
  read -r view_s view_tiles < view.txt
  echo "first view in headless Chromium: $view_s s for $view_tiles tiles (goal $first_view_goal_s s: $(echo "scale=2; $view_s / $first_view_goal_s" | bc) of it)"
else
  echo "first view: skipped, no /usr/bin/chromium (install the browser group)"
fi
read -r slowest median count < <(tile_times)
echo "tiles: slowest $slowest ms, median $median ms of $count at every zoom (goal $tile_goal_ms ms: slowest $(echo "scale=2; $slowest / $tile_goal_ms" | bc) of it)"
stop_server large
start_server scan_6500.tif small
tile_times > /dev/null
stop_server small
large_kb=$(tail -1 memory_large.txt)
small_kb=$(tail -1 memory_small.txt)
echo "peak memory: $((large_kb / 1024)) MB at 13,000 x 16,000, $((small_kb / 1024)) MB at 6,500 x 8,000: $(echo "scale=2; $large_kb / $small_kb" | bc) times (goal at most $flat_goal)"
