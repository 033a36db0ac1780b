#!/usr/bin/env bash
# Mutation check: applies each mutant of testing/mutants.txt in turn to a scratch copy of the tree,
# rebuilds it and runs the test suite (all but the install tests and the list check), and reports which tests killed
# each mutant. A mutant no test kills, one whose text no longer occurs exactly once, or one that
# does not build is a failure of the check (status 1). The tree itself is never changed.
#
#   testing/mutate.sh [--check] [mutants file]
#     --check  only checks that every mutant still matches its file (no build; a second or so)
#     JOBS: parallel jobs (default 6); MUTATE_KEEP=1 keeps the scratch copy
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
check_only=0
if [[ ${1:-} == --check ]]; then
  check_only=1
  shift
fi
list=${1:-$root/testing/mutants.txt}
jobs=${JOBS:-6}
test_timeout=120

problems=0
problem() {
  echo "ERROR     $1"
  problems=$((problems + 1))
}

# --- The list: blocks of a rule comment and file:, from: and to: lines, blank lines between.
rules=() files=() froms=() tos=()
rule="" file="" from="" to="" have_from=0 have_to=0
strip() { local text=${1#*:}; echo "${text#"${text%%[![:space:]]*}"}"; }
end_block() {
  if [[ -n $file ]]; then
    if [[ $have_from -eq 0 || $have_to -eq 0 ]]; then
      problem "$rule: the block of $file needs a from: and a to: line"
    else
      rules+=("$rule") files+=("$file") froms+=("$from") tos+=("$to")
    fi
  fi
  rule="" file="" from="" to="" have_from=0 have_to=0
}
while IFS= read -r line || [[ -n $line ]]; do
  case $line in
    "") end_block ;;
    "#"*) rule=${line#"#"}; rule=${rule#"${rule%%[![:space:]]*}"} ;;
    file:*) file=$(strip "$line") ;;
    from:*) from=$(strip "$line"); have_from=1 ;;
    to:*) to=$(strip "$line"); have_to=1 ;;
    *) problem "unreadable line in $(basename "$list"): $line" ;;
  esac
done < "$list"
end_block

count_of() {  # occurrences of text $2 in string $1
  local rest=${1//"$2"/}
  echo $(((${#1} - ${#rest}) / ${#2}))
}
content_of() {  # a file's bytes, trailing line ends kept
  local text
  text=$(cat "$1"; printf x)
  printf '%s' "${text%x}"
}

# --- Each mutant must match its file exactly once, so the list changes with the code it guards.
valid=()
for i in "${!rules[@]}"; do
  if [[ ! -f $root/${files[i]} ]]; then
    problem "${rules[i]}: no file ${files[i]}"
  elif [[ -z ${froms[i]} ]]; then
    problem "${rules[i]}: an empty from: text in the block of ${files[i]}"
  else
    n=$(count_of "$(content_of "$root/${files[i]}")" "${froms[i]}")
    if [[ $n -ne 1 ]]; then
      problem "${rules[i]}: \"${froms[i]}\" occurs $n times in ${files[i]}"
    else
      valid+=("$i")
    fi
  fi
done
if [[ $check_only -eq 1 ]]; then
  echo "${#valid[@]} mutants match their files, $problems in error"
  [[ $problems -eq 0 ]]
  exit
fi

# --- The scratch copy: the tree as it stands in the work tree (uncommitted changes included).
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mapsheet-mutate.XXXXXX")
if [[ -z ${MUTATE_KEEP:-} ]]; then trap 'rm -rf "$scratch"' EXIT; else echo "scratch copy: $scratch"; fi
src=$scratch/src
build=$scratch/build
mkdir -p "$src"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [[ -f $f ]] && printf '%s\0' "$f"; done |
  tar --null -T - -cf -) | tar -xf - -C "$src"

echo "building the scratch copy"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAPSHEET_BENCH=OFF > "$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log"; exit 1; }

build_tree() { cmake --build "$build" -j "$jobs" > "$scratch/build.log" 2>&1; }
# The names of the failing tests, one a line; empty when the suite passes.
failing_tests() {
  ctest --test-dir "$build" -j "$jobs" --timeout "$test_timeout" -LE '^(install|mutants)$' > "$scratch/test.log" 2>&1 || true
  sed -n '/The following tests FAILED:/,$p' "$scratch/test.log" |
    sed -nE 's/^[[:space:]]+[0-9]+ - (.+) \([^)]*\)$/\1/p' | sed -E 's/ +# GetParam\(\).*//'
}

build_tree || { tail -40 "$scratch/build.log"; echo "the unchanged tree does not build"; exit 1; }
if [[ -n $(failing_tests) ]]; then
  failing_tests
  echo "the unchanged tree fails its tests: no mutant can be judged"
  exit 1
fi

killed=0
for i in "${valid[@]}"; do
  rule=${rules[i]}
  path=$src/${files[i]}
  original=$(content_of "$path")
  cp -p "$path" "$scratch/original"
  printf '%s' "${original/"${froms[i]}"/"${tos[i]}"}" > "$path"
  if ! build_tree; then
    problem "$rule: the mutant of ${files[i]} does not build"
  else
    failed=$(failing_tests)
    if [[ -z $failed ]]; then
      echo "SURVIVED  $rule (${files[i]})"
      problems=$((problems + 1))
    else
      more=$(($(wc -l <<<"$failed") - 3))
      echo "killed    $rule: by $(head -3 <<<"$failed" | paste -sd ' ')$([[ $more -gt 0 ]] && echo " and $more more")"
      killed=$((killed + 1))
    fi
  fi
  # A fresh time stamp, so the next build compiles the restored file again.
  cp "$scratch/original" "$path"
  touch "$path"
done

echo "$killed killed, $problems not killed or in error"
[[ $problems -eq 0 ]]
