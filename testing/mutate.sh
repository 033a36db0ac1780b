#!/usr/bin/env bash
# Mutation check: applies each mutant of testing/mutants.txt in turn to a scratch copy of the tree,
# rebuilds it and runs the test suite (all but the install tests), and reports which test killed
# each mutant. A mutant no test kills, one whose text no longer occurs exactly once, or one that
# does not build is a failure of the check (status 1). The tree itself is never changed.
#
#   testing/mutate.sh [mutants file]     (JOBS: parallel jobs; MUTATE_KEEP=1 keeps the scratch copy)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
list=${1:-$root/testing/mutants.txt}
jobs=${JOBS:-6}
test_timeout=120

scratch=$(mktemp -d "${TMPDIR:-/tmp}/mapsheet-mutate.XXXXXX")
if [[ -z ${MUTATE_KEEP:-} ]]; then trap 'rm -rf "$scratch"' EXIT; else echo "scratch copy: $scratch"; fi
src=$scratch/src
build=$scratch/build
mkdir -p "$src"

# The tree as it stands in the work tree (changes not yet committed included), without build trees.
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [[ -f $f ]] && printf '%s\0' "$f"; done |
  tar --null -T - -cf -) | tar -xf - -C "$src"

echo "building the scratch copy"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAPSHEET_BENCH=OFF > "$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log"; exit 1; }

build_tree() { cmake --build "$build" -j "$jobs" > "$scratch/build.log" 2>&1; }
# The names of the failing tests, one a line; empty when the suite passes.
failing_tests() {
  ctest --test-dir "$build" -j "$jobs" --timeout "$test_timeout" -LE '^install$' > "$scratch/test.log" 2>&1 || true
  sed -n '/The following tests FAILED:/,$p' "$scratch/test.log" |
    sed -nE 's/^[[:space:]]+[0-9]+ - (.+) \([^)]*\)$/\1/p' | sed -E 's/ +# GetParam\(\).*//'
}

build_tree || { tail -40 "$scratch/build.log"; echo "the unchanged tree does not build"; exit 1; }
if [[ -n $(failing_tests) ]]; then
  failing_tests
  echo "the unchanged tree fails its tests: no mutant can be judged"
  exit 1
fi

count_of() {  # occurrences of text $2 in string $1
  local rest=${1//"$2"/}
  echo $(((${#1} - ${#rest}) / ${#2}))
}

killed=0
problems=0
run_mutant() {
  local rule=$1 file=$2 from=$3 to=$4
  local path=$src/$file
  if [[ ! -f $path ]]; then
    echo "ERROR     $rule: no file $file"
    problems=$((problems + 1))
    return
  fi
  if [[ -z $from ]]; then
    echo "ERROR     $rule: an empty from: text in the block of $file"
    problems=$((problems + 1))
    return
  fi
  local original n
  original=$(cat "$path"; printf x)
  original=${original%x}
  n=$(count_of "$original" "$from")
  if [[ $n -ne 1 ]]; then
    echo "ERROR     $rule: \"$from\" occurs $n times in $file"
    problems=$((problems + 1))
    return
  fi
  cp -p "$path" "$scratch/original"
  printf '%s' "${original/"$from"/"$to"}" > "$path"
  if ! build_tree; then
    echo "ERROR     $rule: the mutant of $file does not build"
    problems=$((problems + 1))
  else
    local failed
    failed=$(failing_tests)
    if [[ -z $failed ]]; then
      echo "SURVIVED  $rule ($file)"
      problems=$((problems + 1))
    else
      local first more
      first=$(head -3 <<<"$failed" | paste -sd ' ')
      more=$(($(wc -l <<<"$failed") - 3))
      echo "killed    $rule: by $first$([[ $more -gt 0 ]] && echo " and $more more")"
      killed=$((killed + 1))
    fi
  fi
  # A fresh time stamp, so the next build compiles the restored file again.
  cp "$scratch/original" "$path"
  touch "$path"
}

rule="" file="" from="" to="" have_from=0 have_to=0
flush() {
  if [[ -n $file ]]; then
    if [[ $have_from -eq 0 || $have_to -eq 0 ]]; then
      echo "ERROR     $rule: the block of $file needs a from: and a to: line"
      problems=$((problems + 1))
    else
      run_mutant "$rule" "$file" "$from" "$to"
    fi
  fi
  rule="" file="" from="" to="" have_from=0 have_to=0
}
while IFS= read -r line || [[ -n $line ]]; do
  case $line in
    "") flush ;;
    "#"*) rule=${line#"#"}; rule=${rule#"${rule%%[![:space:]]*}"} ;;
    file:*) file=${line#file:}; file=${file#"${file%%[![:space:]]*}"} ;;
    from:*) from=${line#from:}; from=${from#"${from%%[![:space:]]*}"}; have_from=1 ;;
    to:*) to=${line#to:}; to=${to#"${to%%[![:space:]]*}"}; have_to=1 ;;
    *) echo "ERROR     unreadable line in $(basename "$list"): $line"; problems=$((problems + 1)) ;;
  esac
done < "$list"
flush

echo "$killed killed, $problems not killed or in error"
[[ $problems -eq 0 ]]
