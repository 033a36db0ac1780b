#!/usr/bin/env bash
# Soak: N features (default 10,000) digitized through the tablet simulator, then plotted and the plot
# rendered, once at a tenth of N and once at N. Every count must match at each step (features in
# the point file, outlines in the outline file, areas in the printer log, symbols, labels and
# outlines in the plot), and the peak memory of each program must stay flat from N/10 to N.
#   tools/soak.sh <build dir> [features]
set -euo pipefail
build=$(cd "${1:?usage: soak.sh <build dir> [features]}" && pwd)
features=${2:-10000}
for program in digitize plotmap tablet_sim plot_render; do
  [[ -x "$build/bin/$program" ]] || { echo "soak: build $build/bin/$program first" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "soak: needs /usr/bin/time (package time)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/mapsheet_soak.XXXXXX")
[[ -n "${SOAK_KEEP:-}" ]] || trap 'rm -rf "$work"' EXIT
baud=38400  # fast, yet slower than digitize takes reports with two syncs a feature
failed=0

peak_kb() { awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$1"; }
check() {  # what, expected, got
  if [[ "$2" == "$3" ]]; then printf '  %-34s %8s\n' "$1" "$3"; else printf '  %-34s %8s  EXPECTED %s\n' "$1" "$3" "$2"; failed=1; fi
}

# A tablet script: the square sheet of the examples, then `count` features in turn a single point,
# a line of three points and an area of four points closed by key 2, identifiers from 10000 on.
tablet_script() {
  awk -v count="$1" 'BEGIN {
    print "001000,11000"; print "001000,01000"; print "009000,01000"; print "009000,11000"
    for (i = 0; i < count; i++) {
      id = sprintf("%05d", 10000 + i)
      for (k = 1; k <= 5; k++) printf "%s00000,00000\n", substr(id, k, 1)
      x = 2000 + (i * 37) % 6000; y = 2000 + (i * 53) % 8000
      kind = i % 3
      if (kind == 0) printf "1%05d,%05d\n", x, y
      if (kind == 1) { printf "0%05d,%05d\n", x, y; printf "0%05d,%05d\n", x + 300, y; printf "1%05d,%05d\n", x + 300, y + 300 }
      if (kind == 2) { printf "0%05d,%05d\n", x, y; printf "0%05d,%05d\n", x - 200, y - 200; printf "0%05d,%05d\n", x + 200, y - 200
                       printf "0%05d,%05d\n", x + 200, y + 200; printf "2%05d,%05d\n", x - 200, y + 200 }
    }
    for (k = 1; k <= 5; k++) print "900000,00000"  # 99999 stops
  }'
}

soak_run() {
  local count=$1 dir="$work/$1"
  mkdir -p "$dir" && cd "$dir"
  tablet_script "$count" > tablet.txt
  "$build/bin/tablet_sim" --baud "$baud" tablet.txt > tablet.out &
  local tablet=$!
  # Wait for its terminal path as long as the simulator runs; one that died early is told, not waited for.
  while [[ ! -s tablet.out ]] && kill -0 "$tablet" 2>/dev/null; do sleep 0.05; done
  [[ -s tablet.out ]] || { echo "tablet_sim ended before it named its terminal" >&2; exit 1; }
  local terminal
  terminal=$(head -1 tablet.out)
  local start=$SECONDS
  printf 'SOAK\nY\n40,7,30,105,7,30\n40,0,0,105,7,30\n40,0,0,105,0,0\n40,7,30,105,0,0\n' |
    MAPSHEET_COM2="$terminal" MAPSHEET_LPT1="$dir/printer.log" MAPSHEET_SOUND=none \
      /usr/bin/time -v -o digitize.time "$build/bin/digitize" > digitize.screen || { echo "digitize failed:"; tail -5 digitize.screen; failed=1; }
  local digitize_seconds=$((SECONDS - start))
  kill "$tablet" 2>/dev/null || true
  wait "$tablet" 2>/dev/null || true

  local lines=$(((count + 1) / 3)) areas=$((count / 3)) singles=$(((count + 2) / 3))
  echo "$count features (digitize $digitize_seconds s):"
  check "point records" "$count" "$(tr -d '\032\000' < SOAK.PNT | grep -c 'N[0-9 .]*W')"
  check "outlines" "$((lines + areas))" "$(tr -d '\032\000' < SOAK.SAF | grep -c '^EOD')"
  check "area lines in the printer log" "$areas" "$(grep -c '^AREA =' printer.log)"

  # The point records as plotmap's point-record file, the features with an outline as area records.
  tr -d '\032\000\r' < SOAK.PNT | awk -v outlines="$(tr -d '\032\000\r' < SOAK.SAF | grep -v '^ ' | grep -v '^EOD' | tr '\n' ' ')" '
    BEGIN { n = split(outlines, ids, " "); for (i = 1; i <= n; i++) has[ids[i]] = 1 }
    length($0) == 32 { id = substr($0, 1, 5)
      printf "%s %s %s %s  %s %s %s  %s\r\n", id, substr($0, 6, 2), substr($0, 9, 2), substr($0, 12, 6),
             substr($0, 19, 3), substr($0, 23, 2), substr($0, 26, 6), (id in has) ? "A" : "P" }' > SOAK.PTS
  printf '%s\r\n' '40,0,0' '40,7,30' '105,0,0' '105,7,30' '24000,24000' '0,2,30' 'N' 'SOAK.PLT' 'N' '.1,.1' '20' \
    'SOAK.PTS' 'SOAK.SAF' 'Y' 'Y' '1,1,1' 'N' > ANSWERS.TXT
  printf 'Y\nANSWERS.TXT\n' | MAPSHEET_SOUND=none /usr/bin/time -v -o plotmap.time "$build/bin/plotmap" > plotmap.screen ||
    { echo "plotmap failed:"; tail -5 plotmap.screen; failed=1; }
  # Symbols for the single points (the A records are drawn as outlines), after the 12 tick marks
  # of the sheet's 2 30 graticule, which are drawn the same way; one label for every record.
  check "symbols and tick marks in the plot" "$((singles + 12))" "$(grep -a -c ';PR;' SOAK.PLT || true)"
  check "outlines in the plot" "$((lines + areas))" "$(grep -a -c '^PU;PA [^;]*  ;' SOAK.PLT || true)"
  check "labels in the plot" "$count" "$(grep -a -c '^LB' SOAK.PLT || true)"
  /usr/bin/time -v -o render.time "$build/bin/plot_render" SOAK.PLT SOAK.SVG > render.out 2>&1 ||
    { echo "plot_render failed:"; tail -5 render.out; failed=1; }
  check "rendered picture" "yes" "$([[ -s SOAK.SVG ]] && echo yes || echo no)"
  printf '  peak MB: digitize %.1f, plotmap %.1f, plot_render %.1f\n' "$(($(peak_kb digitize.time)))e-3" \
    "$(($(peak_kb plotmap.time)))e-3" "$(($(peak_kb render.time)))e-3"
  eval "peak_digitize_$count=$(peak_kb digitize.time) peak_plotmap_$count=$(peak_kb plotmap.time)"
}

small=$((features / 10))
soak_run "$small"
soak_run "$features"
# Flat: the larger run may take a little more (buffers, the plot's index), never in proportion.
for program in digitize plotmap; do
  small_kb=$(eval echo "\$peak_${program}_$small")
  large_kb=$(eval echo "\$peak_${program}_$features")
  if ((large_kb > small_kb * 3 / 2 + 4096)); then
    echo "peak memory of $program grew from $small_kb kB to $large_kb kB"
    failed=1
  fi
done
exit $failed
