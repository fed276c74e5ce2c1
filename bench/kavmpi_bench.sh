#!/usr/bin/env bash
# kavmpi against the decomposition library on the same generated problems,
# in the same run: each problem is written and solved through the library's
# entry (bench/decomp_problem), its hand-off files are arranged into
# kavmpi's input set, and kavmpi solves it with 2 x NSUB + 1 processes.
#
# Problems: 2, 4, 10 and 20 subproblems (5, 9, 21 and 41 ranks), each once
# without 0-Z variables and once with 4 per subproblem (the first continuous
# solution of these is integral: both programs do the same work and end
# with the same result), and one with 0-Z variables in the coupling, on
# which both programs branch (their two searches differ: kavmpi's two
# master problems try both sides of each branch point).
#
# Per problem, over REPS interleaved rounds (default 5; each round runs the
# library, kavmpi and, with KAVMPI_BASELINE naming another kavmpi build, that
# one), the medians of:
# - the library's compute: its calls' wall time, the 500 ms wait per level
#   left out;
# - kavmpi's work: rank 0's time from the return of MPI_Init to the call of
#   MPI_Finalize (reading the input set, the set-up messages, the solve, the
#   results and the stop), taken by bench/mpi_clock.so preloaded into every
#   rank, so that starting the processes is left out and any build can be
#   timed unchanged; the processor time all ranks used in that span (what
#   waiting ranks take from computing ones shows here); and the whole wall
#   time under mpiexec;
# - the ratios of kavmpi's work to the library's compute, and of this
#   build's work to the baseline's.
# Then, once per problem: both results; the pivots per process (process 0
# the two master problems, from its print file; the workers their
# subproblem pivots, counted by the benchmark build kavmpi_pivots; rank
# 2K-1 / 2K serves subproblem K for master problem 1 / 2); the memory per
# rank (every rank run under bench/peak_memory: the largest and the median
# peak resident set, and the largest peak address space), also for the
# baseline.  A table of kavmpi's work against the library's compute closes
# the run.
#
# Usage: bench/kavmpi_bench.sh [build folder]
#   REPS=N            rounds per problem (default 5)
#   KAVMPI_BASELINE=/path/to/kavmpi   a build to compare with, interleaved
#   ONLY="5 41"       only the problems with these rank counts
# The build folder is used as it is (build it first with the targets
# decomp_problem, input_set_writer, kavmpi, kavmpi_pivots, mpi_clock and
# peak_memory).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
reps="${REPS:-5}"
base_exe="${KAVMPI_BASELINE:-}"
for f in bench/decomp_problem examples/input_set_writer parallel/kavmpi bench/kavmpi_pivots bench/peak_memory \
         bench/mpi_clock.so; do
  if [ ! -e "$build/$f" ]; then
    echo "kavmpi_bench: $build/$f is missing; build the folder first" >&2
    exit 2
  fi
done
if [ -n "$base_exe" ] && [ ! -x "$base_exe" ]; then
  echo "kavmpi_bench: KAVMPI_BASELINE=$base_exe is not a program" >&2
  exit 2
fi
exe="$build/parallel/kavmpi"
clock="$build/bench/mpi_clock.so"
echo "cores: $(nproc), load at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "kavmpi: $exe"
[ -n "$base_exe" ] && echo "baseline: $base_exe"
TIMEFORMAT='%R'
summary="$(mktemp)"
trap 'rm -f "$summary"' EXIT

# Writes a problem into $1 and solves it there with the library (its line
# into $1/lib.txt); with $2 = "set" also arranges the input set in $1/inputs.
make_set() {
    local dir="$1" what="$2"
    shift 2
    KAV_DATA_DIR="$dir" "$build/bench/decomp_problem" "$@" >"$dir/lib.txt"
    if [ "$what" = set ]; then
        "$build/examples/input_set_writer" "$dir" >/dev/null
        mkdir -p "$dir/inputs"
        cp "$dir"/{PAR1,PAR3,PAR5,TAB,1TAB}.DAT "$dir/inputs"
    fi
}

# One run of kavmpi build $2 with $3 processes on the input set in $1:
# prints "WORK WALL CPU" in seconds (WORK from the preloaded clock of rank 0,
# CPU the sum over the ranks).
run_once() {
    local dir="$1" prog="$2" procs="$3" wall
    cp "$dir"/inputs/* "$dir"
    wall=$({ time KAV_DATA_DIR="$dir" mpiexec -n "$procs" -genv LD_PRELOAD "$clock" "$prog" \
                 >/dev/null 2>"$dir/clock.txt"; } 2>&1)
    awk -v wall="$wall" '/^mpi_clock rank/ {cpu += $7; if ($3 == 0) work = $5}
        END {print (work == "" ? "nan" : work), wall, cpu}' "$dir/clock.txt"
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Memory per rank of program $2 with $3 processes in $1, labelled $4.
memory() {
    local dir="$1" prog="$2" procs="$3" label="$4"
    cp "$dir"/inputs/* "$dir"
    KAV_DATA_DIR="$dir" mpiexec -n "$procs" "$build/bench/peak_memory" "$prog" 2>"$dir/memory.txt" >/dev/null || true
    awk -v label="$label" '/^rank [0-9]+ rss_kb/ {rss[n++] = $4; if ($6 > vm) vm = $6}
        END {
            if (n == 0) { print "memory (" label "): no reading"; exit }
            for (i = 0; i < n; ++i) for (j = i + 1; j < n; ++j) if (rss[j] < rss[i]) { t = rss[i]; rss[i] = rss[j]; rss[j] = t }
            printf "memory (%s) per rank over %d ranks: peak resident largest %.1f MB, median %.1f MB; peak address space largest %.1f MB\n",
                   label, n, rss[n - 1] / 1024, rss[int(n / 2)] / 1024, vm / 1024
        }' "$dir/memory.txt"
}

# bench TITLE ZKIND NSUB NROW NCOL NCR NZ [ZCPL]
bench() {
    local title="$1" zkind="$2" nsub="$3"
    shift 2
    local procs=$((2 * nsub + 1)) dir scratch
    if [ -n "${ONLY:-}" ] && [[ " $ONLY " != *" $procs "* ]]; then return; fi
    dir="$(mktemp -d)"
    scratch="$(mktemp -d)"
    echo
    echo "== $title: $procs ranks"
    make_set "$dir" set "$@"
    local lib=() work=() wall=() cpu=() bwork=() bwall=() bcpu=() a b c
    for ((i = 0; i < reps; i++)); do
        make_set "$scratch" lib "$@"
        lib+=("$(sed -n 's/.*wall \([0-9.]*\) s.*/\1/p' "$scratch/lib.txt")")
        # the two builds take turns at going first
        if [ -n "$base_exe" ] && ((i % 2 == 1)); then
            read -r a b c <<<"$(run_once "$dir" "$base_exe" "$procs")"
            bwork+=("$a") bwall+=("$b") bcpu+=("$c")
        fi
        read -r a b c <<<"$(run_once "$dir" "$exe" "$procs")"
        work+=("$a") wall+=("$b") cpu+=("$c")
        if [ -n "$base_exe" ] && ((i % 2 == 0)); then
            read -r a b c <<<"$(run_once "$dir" "$base_exe" "$procs")"
            bwork+=("$a") bwall+=("$b") bcpu+=("$c")
        fi
    done
    local mlib mwork mwall mcpu mbwork="" mbwall="" mbcpu=""
    mlib="$(printf '%s\n' "${lib[@]}" | median)"
    mwork="$(printf '%s\n' "${work[@]}" | median)"
    mwall="$(printf '%s\n' "${wall[@]}" | median)"
    mcpu="$(printf '%s\n' "${cpu[@]}" | median)"
    sed 's/  wall [0-9.]* s//' "$dir/lib.txt" | cut -c1-200
    echo "library compute, median of $reps: $(awk "BEGIN{printf \"%.1f ms\", 1000 * $mlib}")"
    awk -v w="$mwork" -v t="$mwall" -v l="$mlib" -v c="$mcpu" 'BEGIN {
        printf "kavmpi work (MPI_Init to MPI_Finalize of rank 0), median: %.1f ms = %.2fx the library; processor time of all ranks %.0f ms; wall %.3f s (start-up and end %.3f s)\n",
               1000 * w, w / l, 1000 * c, t, t - w }'
    if [ -n "$base_exe" ]; then
        mbwork="$(printf '%s\n' "${bwork[@]}" | median)"
        mbwall="$(printf '%s\n' "${bwall[@]}" | median)"
        mbcpu="$(printf '%s\n' "${bcpu[@]}" | median)"
        awk -v w="$mbwork" -v t="$mbwall" -v l="$mlib" -v a="$mwork" -v c="$mbcpu" 'BEGIN {
            printf "baseline work, median: %.1f ms = %.2fx the library; processor time of all ranks %.0f ms; wall %.3f s; this build / baseline: %.2f\n",
                   1000 * w, w / l, 1000 * c, t, a / w }'
    fi
    echo "rounds (library / kavmpi${base_exe:+ / baseline} work, ms):" \
         "$(for ((i = 0; i < reps; i++)); do
                awk -v l="${lib[i]}" -v a="${work[i]}" -v b="${bwork[i]:-}" \
                    'BEGIN {printf "%.0f/%.0f%s ", 1000 * l, 1000 * a, b == "" ? "" : sprintf("/%.0f", 1000 * b)}'
            done)"
    echo "$procs $zkind $mlib $mwork ${mbwork:--}" >>"$summary"
    cp "$dir"/inputs/* "$dir"
    KAV_DATA_DIR="$dir" mpiexec -n "$procs" "$build/bench/kavmpi_pivots" 2>"$dir/pivots.txt" >/dev/null || true
    echo "kavmpi:  RESV $(od -A n -t f8 -j 2 -N 8 "$dir/PAR5.DAT" | tr -d ' ')," \
         "branch points $(grep -c 'BRANCH POINT INCREASED' "$dir/KAV100.PNT" || true)"
    echo "pivots: process 0, master problems 1 + 2:" \
        "$(awk '/MASTER PROBLEM ONE =/ {a = $NF} /MASTER PROBLEM TWO =/ {b = $NF} END {print a " + " b}' "$dir/KAV100.PNT")"
    echo "pivots: ranks 1..$((procs - 1)):" \
        "$(awk '/^rank [0-9]+ pivots/ && $2 > 0 {p[$2] = $4} END {for (r = 1; r in p; ++r) printf "%s ", p[r]}' "$dir/pivots.txt")"
    memory "$dir" "$exe" "$procs" "kavmpi"
    if [ -n "$base_exe" ]; then memory "$dir" "$base_exe" "$procs" "baseline"; fi
    rm -rf "$dir" "$scratch"
}

for nz in 0 4; do
    z="without 0-Z"
    [ "$nz" -gt 0 ] && z="$nz 0-Z variables each"
    bench "2 subproblems of 400 x 600, 10 common rows, $z" "$nz" 2 400 600 10 "$nz"
    bench "4 subproblems of 400 x 600, 10 common rows, $z" "$nz" 4 400 600 10 "$nz"
    bench "10 subproblems of 200 x 300, 10 common rows, $z" "$nz" 10 200 300 10 "$nz"
    bench "20 subproblems of 100 x 150, 10 common rows, $z" "$nz" 20 100 150 10 "$nz"
done
bench "4 subproblems of 300 x 450, 10 common rows, 4 0-Z variables each, 2 of them coupled (a search)" \
      "4+2" 4 300 450 10 4 2

echo
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "kavmpi's work (rank 0, MPI_Init to MPI_Finalize) against the library's compute, medians of $reps rounds:"
awk -v base="$base_exe" 'BEGIN {
        printf "| ranks | 0-Z per subproblem | library ms |%s kavmpi ms | kavmpi / library |%s\n",
               base == "" ? "" : " baseline ms | baseline / library |", base == "" ? "" : " kavmpi / baseline |"
    }
    {
        line = sprintf("| %s | %s | %.1f |", $1, $2, 1000 * $3)
        if (base != "") line = line sprintf(" %.1f | %.2fx |", 1000 * $5, $5 / $3)
        line = line sprintf(" %.1f | %.2fx |", 1000 * $4, $4 / $3)
        if (base != "") line = line sprintf(" %.2f |", $4 / $5)
        print line
    }' "$summary"
