#!/usr/bin/env bash
# Checks that the corpus digest holds in every vector form of the kernel and
# the packed-matrix codec: builds the deliverables with the width capped at
# 256 and at 128 bits (KAV_VECTOR_WIDTH) beside BUILD, in BUILD/corpus-forms/,
# and runs the digest check on each.  BUILD itself runs the widest form the
# processor offers, which the digest check of BUILD covers.
#   forms.sh BUILD
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
[ $# -eq 1 ] && [ -d "$1" ] || { echo "usage: forms.sh BUILD" >&2; exit 2; }
build="$(cd "$1" && pwd)"
jobs=$(nproc 2>/dev/null || echo 4)
fails=0
for width in 256 128; do
  dir="$build/corpus-forms/w$width"
  echo "== vector width capped at $width bits: $dir"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAV_BENCH=OFF -DKAV_VECTOR_WIDTH="$width" >/dev/null
  cmake --build "$dir" -j"$jobs" --target kavsolve_decomp kavsolve_single kavmix kavmpi input_set_writer >/dev/null
  bash "$root/scripts/corpus-digest.sh" "$dir" || fails=$((fails + 1))
done
[ "$fails" = 0 ]
