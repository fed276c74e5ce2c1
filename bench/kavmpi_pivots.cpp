// Pivot counter of the benchmark build of kavmpi (kavmpi_pivots): every
// exchange step of a subproblem simplex goes through one of the kernel's two
// forms of PIVOT (with and without the changed region), both wrapped at link
// time (bench/CMakeLists.txt).  At its end each process writes its count to
// standard error as "rank R pivots N"; R is taken from the process
// manager's PMI_RANK, since MPI is finalised by then.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kav::kernel {
struct Tableau;
struct Region;
}  // namespace kav::kernel

namespace {

long g_pivots = 0;

struct Report {
    ~Report() {
        const char* r = std::getenv("PMI_RANK");
        std::fprintf(stderr, "rank %s pivots %ld\n", r != nullptr ? r : "?", g_pivots);
    }
} g_report;

}  // namespace

extern "C" {
void __real__ZN3kav6kernel5pivotERNS0_7TableauEii(kav::kernel::Tableau&, int32_t, int32_t);
void __wrap__ZN3kav6kernel5pivotERNS0_7TableauEii(kav::kernel::Tableau& t, int32_t r, int32_t c) {
    ++g_pivots;
    __real__ZN3kav6kernel5pivotERNS0_7TableauEii(t, r, c);
}
void __real__ZN3kav6kernel5pivotERNS0_7TableauEiiRNS0_6RegionE(kav::kernel::Tableau&, int32_t, int32_t,
                                                               kav::kernel::Region&);
void __wrap__ZN3kav6kernel5pivotERNS0_7TableauEiiRNS0_6RegionE(kav::kernel::Tableau& t, int32_t r, int32_t c,
                                                               kav::kernel::Region& changed) {
    ++g_pivots;
    __real__ZN3kav6kernel5pivotERNS0_7TableauEiiRNS0_6RegionE(t, r, c, changed);
}
}
