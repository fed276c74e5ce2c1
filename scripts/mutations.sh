#!/usr/bin/env bash
# Shows which tests and which corpus files catch each of a list of one-line
# changes to the source: the choice rules, limits and constants that decide
# what a user gets.  Each change is applied alone to a copy of this
# checkout, the copy is built and the test suite (the corpus digest check
# included) is run; a change that no test fails is not caught.
#
#   scripts/mutations.sh [--only REGEX] [LIST [WORK]]
#   scripts/mutations.sh --build ID DIR [LIST]
#
# LIST (default scripts/mutations.txt) holds one change per entry:
#   ### ID | what the change does
#   @ path/of/the/file
#   - the text of the line to change (must occur exactly once in the file)
#   + the text that replaces it
# --only keeps the entries whose ID matches REGEX.  WORK (default a new
# folder under /tmp) receives the copy, its build and one log per change.
# Prints a table: change, failing tests (the corpus digest check as
# "digest: N files"), and at the end how many changes were caught.
# --build leaves the copy with change ID applied in DIR/src and its
# deliverables built in DIR/build (for scripts/compare/explore.sh, which
# finds corpus problems on which the change shows).
# Exit status: 0 every change caught, 1 some change not caught or not
# applicable, 2 a usage or set-up error.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
only=""
build_id=""
if [ "${1:-}" = "--only" ]; then only="${2:?}"; shift 2; fi
if [ "${1:-}" = "--build" ]; then build_id="${2:?}"; shift 2; fi
if [ -n "$build_id" ]; then
  work="${1:?usage: mutations.sh --build ID DIR [LIST]}"
  list="${2:-$root/scripts/mutations.txt}"
else
  list="${1:-$root/scripts/mutations.txt}"
  work="${2:-$(mktemp -d /tmp/kav-mutations.XXXXXX)}"
fi
[ -f "$list" ] || { echo "no list $list" >&2; exit 2; }
list="$(cd "$(dirname "$list")" && pwd)/$(basename "$list")"
jobs=$(nproc 2>/dev/null || echo 4)
mkdir -p "$work/logs"
work="$(cd "$work" && pwd)"
src="$work/src"
build="$work/build"

# Reads the entries of the list into parallel arrays.
ids=(); whats=(); files=(); olds=(); news=()
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in
    '### '*)
      rest="${line#'### '}"
      ids+=("${rest%% | *}"); whats+=("${rest#* | }"); files+=(""); olds+=(""); news+=("") ;;
    '@ '*) files[${#ids[@]}-1]="${line#'@ '}" ;;
    '- '*) olds[${#ids[@]}-1]="${line#'- '}" ;;
    '+ '*) news[${#ids[@]}-1]="${line#'+ '}" ;;
  esac
done <"$list"

# Applies entry $1 to the copy (the original kept in $work/orig); fails
# when its line is not there exactly once ($applied_count says how often).
apply_change() {
  local f="$src/${files[$1]}" old="${olds[$1]}" content
  applied_count=0
  [ -f "$f" ] && applied_count=$(grep -c -F -- "$old" "$f" || true)
  [ "$applied_count" = 1 ] || return 1
  cp -p "$f" "$work/orig"
  content="$(cat "$f"; printf x)"
  content="${content%x}"
  printf '%s' "${content/"$old"/"${news[$1]}"}" >"$f"
}

# A copy of the checkout as it stands (tracked files, uncommitted edits included).
rm -rf "$src"
mkdir -p "$src"
(cd "$root" && git ls-files -z | tar --null -T - -cf -) | tar -x -C "$src"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAV_BENCH=OFF >/dev/null

if [ -n "$build_id" ]; then
  for i in "${!ids[@]}"; do
    [ "${ids[$i]}" = "$build_id" ] || continue
    apply_change "$i" || { echo "$build_id: the line occurs $applied_count times in ${files[$i]}" >&2; exit 2; }
    cmake --build "$build" -j"$jobs" --target kavsolve_decomp kavsolve_single kavmix kavmpi input_set_writer >/dev/null
    echo "$build_id applied in $src, deliverables built in $build"
    exit 0
  done
  echo "no change $build_id in $list" >&2
  exit 2
fi

# The vector-form check builds two more copies and sees what the digest
# check sees; the comparison's self-check does not depend on the source.
skip='Corpus.SameOutputsInEveryVectorForm|CompareBuilds.FindsEveryChangedByteButNoTimeOfDay'

# Builds and runs the suite; writes the failing tests, one per line, to $1.
run_suite() {
  local out="$1" log="$2"
  if ! cmake --build "$build" -j"$jobs" >"$log" 2>&1; then
    echo "(build failed)" >"$out"
    return
  fi
  (cd "$build" && ctest -j"$jobs" -E "$skip" --timeout 900 --output-on-failure >>"$log" 2>&1) || true
  sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(Failed\|Timeout\|SEGFAULT\|Subprocess aborted\|Exception\|Not Run\)).*/\1/p' "$log" >"$out"
  if grep -qx 'Corpus.EveryOutputAsInTheDigest' "$out"; then
    local n
    n=$(sed -n 's/^DIFFERENT from the digest: \([0-9]*\) files.*/\1/p' "$log" | head -n 1)
    sed -i "s/^Corpus.EveryOutputAsInTheDigest\$/digest: ${n:-?} files/" "$out"
  fi
}

echo "baseline: building and testing the unchanged copy in $work"
run_suite "$work/baseline.txt" "$work/logs/baseline.log"
if [ -s "$work/baseline.txt" ]; then
  echo "the unchanged copy fails already:" >&2
  cat "$work/baseline.txt" >&2
  exit 2
fi

caught=0; missed=0; skipped=0; tried=0
printf '| change | what it does | caught by |\n|---|---|---|\n' >"$work/table.md"
for i in "${!ids[@]}"; do
  id="${ids[$i]}"
  [ -z "$only" ] || [[ "$id" =~ $only ]] || continue
  f="$src/${files[$i]}"
  tried=$((tried + 1))
  if ! apply_change "$i"; then
    echo "$id: the line occurs $applied_count times in ${files[$i]}: not applied"
    printf '| %s | %s | not applied (the line occurs %s times) |\n' "$id" "${whats[$i]}" "$applied_count" >>"$work/table.md"
    skipped=$((skipped + 1))
    continue
  fi
  run_suite "$work/logs/$id.failed" "$work/logs/$id.log"
  cp "$work/orig" "$f"
  touch "$f"
  if [ -s "$work/logs/$id.failed" ]; then
    by=$(paste -sd ',' "$work/logs/$id.failed" | sed 's/,/, /g')
    caught=$((caught + 1))
  else
    by="NOT CAUGHT"
    missed=$((missed + 1))
  fi
  echo "$id: $by"
  printf '| %s | %s | %s |\n' "$id" "${whats[$i]}" "$by" >>"$work/table.md"
done
echo
cat "$work/table.md"
echo
echo "$caught of $tried changes caught, $missed not caught, $skipped not applied (logs in $work/logs)"
[ "$missed" = 0 ] && [ "$skipped" = 0 ]
