// Clock of an MPI program's own work, for bench/kavmpi_bench.sh: loaded into
// every rank with LD_PRELOAD, it takes MPI_Init and MPI_Finalize through
// MPI's profiling entries (PMPI_Init, PMPI_Finalize) and at MPI_Finalize
// writes "mpi_clock rank R seconds S cpu C" to standard error: S the time
// from the return of MPI_Init to the call of MPI_Finalize, C the processor
// time (user and system) the rank used in it.  Starting the processes and
// MPI's own start and end are left out; the program is not rebuilt, so any
// build of it can be timed the same way.
#include <mpi.h>

#include <cstdio>
#include <sys/resource.h>
#include <time.h>

namespace {

timespec g_start{};
double g_cpu_start = 0.0;

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double seconds_since(const timespec& t0) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec - t0.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec - t0.tv_nsec);
}

}  // namespace

// The build hides every symbol of a shared library by default; these three
// must be seen to take the program's calls.
#define KAV_EXPORT __attribute__((visibility("default")))

extern "C" {

KAV_EXPORT int MPI_Init(int* argc, char*** argv) {
    const int rc = PMPI_Init(argc, argv);
    clock_gettime(CLOCK_MONOTONIC, &g_start);
    g_cpu_start = cpu_seconds();
    return rc;
}

KAV_EXPORT int MPI_Init_thread(int* argc, char*** argv, int required, int* provided) {
    const int rc = PMPI_Init_thread(argc, argv, required, provided);
    clock_gettime(CLOCK_MONOTONIC, &g_start);
    g_cpu_start = cpu_seconds();
    return rc;
}

KAV_EXPORT int MPI_Finalize() {
    const double s = seconds_since(g_start);
    const double cpu = cpu_seconds() - g_cpu_start;
    int rank = -1;
    PMPI_Comm_rank(MPI_COMM_WORLD, &rank);
    std::fprintf(stderr, "mpi_clock rank %d seconds %.6f cpu %.6f\n", rank, s, cpu);
    std::fflush(stderr);
    return PMPI_Finalize();
}

}  // extern "C"
