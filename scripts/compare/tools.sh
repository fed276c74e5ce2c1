# Compiles the corpus tools from this checkout's sources into a folder:
# corpus (the driver, see corpus_main.cpp), tree_diff and digest.  Sourced by
# the scripts that run the corpus; a tool is compiled again only when a
# source of this folder, of tests/support or of include is newer than it.
#   build_corpus_tools ROOT DIR
build_corpus_tools() {
  local root="$1" dir="$2"
  local src="$root/scripts/compare" cxx="${CXX:-g++}"
  local flags=(-std=c++20 -O2 -Wall -Wextra -ffp-contract=off -I"$src" -I"$root/tests/support" -I"$root/include")
  mkdir -p "$dir"
  stale() { [ ! -x "$dir/$1" ] || [ -n "$(find "$src" "$root/tests/support" "$root/include" -newer "$dir/$1" -print -quit)" ]; }
  # The driver exports its own sleep functions (-rdynamic), so that the
  # libraries it loads skip their waits; see corpus_main.cpp.
  if stale corpus; then
    "$cxx" "${flags[@]}" -rdynamic -o "$dir/corpus" "$src"/corpus_main.cpp "$src"/decomp_runs.cpp \
      "$src"/single_runs.cpp "$src"/mix_runs.cpp "$root/tests/support/host.cpp" -ldl
  fi
  if stale tree_diff; then "$cxx" "${flags[@]}" -o "$dir/tree_diff" "$src/tree_diff.cpp"; fi
  if stale digest; then "$cxx" "${flags[@]}" -o "$dir/digest" "$src/digest.cpp"; fi
}
