#!/usr/bin/env bash
# Finds corpus candidates on which two builds differ: runs N seeds of each
# generator of rule-deciding problems (the explore-* families of the corpus
# driver, KAV_CORPUS_EXPLORE=N) on BUILD_A and BUILD_B, typically a build and
# the same source with one rule changed (scripts/mutations.sh), and lists
# every run whose outputs differ.  Such seeds belong in the corpus.
#   explore.sh BUILD_A BUILD_B N [FILTER [OUT]]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
[ $# -ge 3 ] || { echo "usage: explore.sh BUILD_A BUILD_B N [FILTER [OUT]]" >&2; exit 2; }
a="$(cd "$1" && pwd)"; b="$(cd "$2" && pwd)"; n="$3"; filter="${4:-explore-}"
out="${5:-$(mktemp -d /tmp/kav-explore.XXXXXX)}"
mkdir -p "$out"
. "$root/scripts/compare/tools.sh"
build_corpus_tools "$root" "$out/tools"
jobs=$(nproc 2>/dev/null || echo 4)
for side in a b; do
  dir=$a; [ "$side" = b ] && dir=$b
  rm -rf "${out:?}/$side" "$out/$side.logs"
  KAV_CORPUS_EXPLORE="$n" "$out/tools/corpus" "$dir" "$out/$side" "$jobs" "$filter" >/dev/null
  "$out/tools/digest" "$out/$side" | grep -v '^#' >"$out/$side.digest"
done
diff "$out/a.digest" "$out/b.digest" | sed -n 's/^[<>] \([^ ]*\) \([^ ]*\) .*/\1 \2/p' | sort -u >"$out/runs.txt" || true
echo "$(wc -l <"$out/runs.txt") runs differ (outputs in $out):"
awk '{print $1}' "$out/runs.txt" | uniq -c
head -n 40 "$out/runs.txt"
