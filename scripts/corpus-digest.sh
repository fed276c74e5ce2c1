#!/usr/bin/env bash
# Checks that one build writes every output of the corpus exactly as the
# digest of the repository records it (tests/corpus/digest.txt: one line
# per file with its length and SHA-256), or rewrites that digest.
#
#   scripts/corpus-digest.sh [--jobs N] BUILD            check BUILD
#   scripts/corpus-digest.sh [--jobs N] --update BUILD   rewrite the digest from BUILD
#
# BUILD is a configured and built CMake build folder of this checkout.  The
# corpus runs into BUILD/corpus-check/out (kept for a closer look), the
# tools are compiled into BUILD/corpus-check/tools.  A change that alters an
# output on purpose rewrites the digest in the same commit, and its message
# says which families changed and why.
#
# On a difference the check names the first differing file; to name its
# first differing line it builds the deliverables of the commit that last
# wrote the digest (once, in BUILD/corpus-reference/COMMIT), runs that
# file's family there with this checkout's corpus, and shows the first
# difference of the two.  This needs git and a committed digest; without
# them only the file is named.
# Exit status: 0 every file as in the digest (or the digest rewritten),
# 1 a difference, 2 a usage or set-up error.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
digest_file="$root/tests/corpus/digest.txt"
jobs=$(nproc 2>/dev/null || echo 4)
update=0
usage() { sed -n '5,7p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs="${2:?}"; shift 2 ;;
    --update) update=1; shift ;;
    -h|--help) usage ;;
    -*) echo "unknown option $1" >&2; usage ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || usage
[ -d "$1" ] || { echo "no build folder $1" >&2; exit 2; }
build="$(cd "$1" && pwd)"
for tool in mpiexec timeout "${CXX:-g++}"; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (bash scripts/setup.sh installs it)" >&2; exit 2; }
done

work="$build/corpus-check"
tools="$work/tools"
. "$root/scripts/compare/tools.sh"
build_corpus_tools "$root" "$tools"
rm -rf "$work/out" "$work/out.logs"
"$tools/corpus" "$build" "$work/out" "$jobs"
if [ -n "$(find "$work/out" -name run-end.txt -print -quit)" ]; then
  echo "note: some runs did not end normally; their run-end.txt is part of the outputs"
fi

if [ "$update" = 1 ]; then
  mkdir -p "$(dirname "$digest_file")"
  "$tools/digest" "$work/out" >"$digest_file.new"
  mv "$digest_file.new" "$digest_file"
  echo "digest rewritten: $digest_file ($(grep -vc '^#' "$digest_file") files)"
  exit 0
fi
[ -f "$digest_file" ] || { echo "no digest at $digest_file (--update writes it)" >&2; exit 2; }

set +e
"$tools/digest" --check "$digest_file" "$work/out" | tee "$work/check.txt"
status=${PIPESTATUS[0]}
set -e
[ "$status" = 1 ] || exit "$status"

# Name the first differing line from a build of the commit that wrote the digest.
read -r _ family run file < <(grep '^first: ' "$work/check.txt")
echo
if ! git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  echo "(no git repository here: the first differing line cannot be shown)"
  exit 1
fi
if ! git -C "$root" diff --quiet HEAD -- "$digest_file" 2>/dev/null; then
  echo "(the digest has uncommitted changes: no commit wrote it, so the first differing line cannot be shown)"
  exit 1
fi
ref=$(git -C "$root" log -1 --format=%H -- "$digest_file")
[ -n "$ref" ] || { echo "(the digest is not committed: the first differing line cannot be shown)"; exit 1; }
refdir="$build/corpus-reference/$ref"
echo "the digest was written by commit ${ref:0:12}; building its deliverables in $refdir to show the line"
if [ ! -f "$refdir/built" ]; then
  rm -rf "$refdir"
  mkdir -p "$refdir/src"
  git -C "$root" archive "$ref" | tar -x -C "$refdir/src"
  if ! { cmake -S "$refdir/src" -B "$refdir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAV_BENCH=OFF &&
         cmake --build "$refdir/build" -j"$jobs" --target kavsolve_decomp kavsolve_single kavmix kavmpi \
           input_set_writer; } >"$refdir/build.log" 2>&1; then
    echo "(the build of ${ref:0:12} failed, see $refdir/build.log: only the file is named)"
    exit 1
  fi
  touch "$refdir/built"
fi
rm -rf "$refdir/out" "$refdir/out.logs" "$refdir/cmp"
"$tools/corpus" "$refdir/build" "$refdir/out" "$jobs" "$family" >/dev/null
# tree_diff compares whole trees: give it the one family of each side.
mkdir -p "$refdir/cmp/digest" "$refdir/cmp/build"
ln -s "$refdir/out/$family" "$refdir/cmp/digest/$family"
ln -s "$work/out/$family" "$refdir/cmp/build/$family"
echo "family $family, A = the commit that wrote the digest, B = this build:"
"$tools/tree_diff" "$refdir/cmp/digest" "$refdir/cmp/build" | grep -v '^time-of-day' || true
exit 1
