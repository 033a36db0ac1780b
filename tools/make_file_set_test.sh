#!/usr/bin/env bash
# make_file_set refuses positions the record layout cannot hold (south, east, past the pole, a
# negative span) with the usage line and status 2, writing no file, and writes the default set.
#   make_file_set_test.sh <make_file_set>
set -uo pipefail
program=${1:?usage: make_file_set_test.sh <make_file_set>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
while read -r lat lon span; do
  "$program" 3 1 5 "$work/P.PTS" "$work/P.SAF" 1 "$lat" "$lon" "$span" >"$work/out" 2>"$work/err"
  status=$?
  if [[ $status -ne 2 || -e $work/P.PTS || -e $work/P.SAF ]] || ! grep -q '^usage: make_file_set ' "$work/err"; then
    echo "FAIL: LAT $lat LON $lon SPAN $span gave status $status: $(cat "$work/err")"
    failures=$((failures + 1))
  fi
done <<'CASES'
-3.5 77.25 0.25
0 77.25 0.25
38.5 -77.25 0.25
38.5 0 0.25
89.9 77.25 0.25
38.5 179.9 0.25
38.5 77.25 -0.25
CASES
if ! "$program" 3 1 5 "$work/P.PTS" "$work/P.SAF" 1 0.5 0.5 0.25 || [[ ! -s $work/P.PTS || ! -s $work/P.SAF ]]; then
  echo "FAIL: a set just north of the equator and west of Greenwich was not written"
  failures=$((failures + 1))
fi
if grep -aq -- '-' "$work/P.PTS" "$work/P.SAF"; then
  echo "FAIL: a written record holds a minus sign"
  failures=$((failures + 1))
fi
[[ $failures -eq 0 ]] && echo "make_file_set: every position outside the record layout refused"
exit $((failures > 0))
