// Sizing of kavmpi's tables from the extents of its input set, and the
// problem record as it travels.
#include "mpi_state.hpp"

#include <iterator>
#include <type_traits>

namespace kav::mpi {

// Values and runs share the bound MAXROW * MAXCOL, formed in 64 bits so the product cannot
// overflow. A negative extent counts as 0 and so always passes.
bool extents_fit(const MpiState& st) {
    const int64_t cells = int64_t{solver::MAXROW} * solver::MAXCOL;
    return extent(st, EXT_VALUES) <= cells && extent(st, EXT_RUNS) <= cells && extent(st, EXT_INCS) <= solver::MAXINC &&
           extent(st, EXT_VRES) <= solver::MAXVRES && extent(st, EXT_ROWS) <= solver::MAXROW &&
           extent(st, EXT_COLS) <= solver::MAXCOL;
}

void size_problem(MpiState& st) {
    // The third size is NZOTOT + 1 rather than an extent: the run-word buffer must hold at least
    // that many.
    st.pb.size({st.pb.NSUB, extent(st, EXT_INCS), st.pb.NZOTOT + 1});
}

void make_worker_solve(MpiState& st) {
    st.sub = std::make_unique<Solve>(st.pb);
    st.sub->sv.size({st.pb.NSUB, extent(st, EXT_ROWS), extent(st, EXT_COLS), st.RMAX()});
}

void make_master_solves(MpiState& st) {
    const int32_t nsub = st.pb.NSUB;
    for (int m = 1; m <= NPERSUB; ++m) {
        st.master[m] = std::make_unique<Solve>(st.pb);
        Solve& s = *st.master[m];
        // No work tableau: the subproblems are solved by the workers.
        s.sv.size({nsub, 0, extent(st, EXT_COLS), st.RMAX()});
        // Each master state has nsub + RMAX - 1 rows and one column per proposal slot of each
        // subproblem plus one. For example, nsub 3 and RMAX 5 give 7 rows and 1 + 3 * NSLOT
        // columns.
        s.ms.size({nsub + st.RMAX() - 1, 1 + solver::NSLOT * nsub, extent(st, EXT_VRES)});
    }
}

// The problem record's items that travel, in the record's order.
using handoff::ProblemRecord;
template <class R, class F>
constexpr void travelling_items(R& r, F&& f) {
    ProblemRecord::items(r, [&](auto& v) {
        // KR16 and KFLAG are skipped by address, so they never travel. Every other item passes in
        // the record's order.
        if (static_cast<const void*>(&v) != &r.KR16 && static_cast<const void*>(&v) != &r.KFLAG) f(v);
    });
}
// How many of them are of type T.
template <class T>
constexpr size_t travelling() {
    ProblemRecord r{};
    size_t n = 0;
    // A default record is walked at compile time. The asserts below therefore fail to compile if
    // the record and the message arrays stop matching in count.
    travelling_items(r, [&](auto& v) { n += std::is_same_v<std::remove_reference_t<decltype(v)>, T>; });
    return n;
}
static_assert(travelling<int32_t>() == std::size(RecordMessage{}.i4));
static_assert(travelling<int16_t>() == std::size(RecordMessage{}.i2));
static_assert(travelling<float>() == 1);

RecordMessage to_message(const ProblemRecord& r) {
    RecordMessage m;
    size_t n4 = 0, n2 = 0;
    travelling_items(r, [&](const auto& v) {
        using T = std::remove_cvref_t<decltype(v)>;
        // Anything that is neither int32_t nor int16_t lands in r4. This is sound only because
        // exactly one float travels.
        if constexpr (std::is_same_v<T, int32_t>) m.i4[n4++] = v;
        else if constexpr (std::is_same_v<T, int16_t>) m.i2[n2++] = v;
        else m.r4 = v;
    });
    return m;
}

ProblemRecord from_message(const RecordMessage& m) {
    ProblemRecord r{};
    size_t n4 = 0, n2 = 0;
    travelling_items(r, [&](auto& v) {
        using T = std::remove_cvref_t<decltype(v)>;
        // The same order as to_message is used, so each slot maps back to its field. KR16 and
        // KFLAG stay zero.
        if constexpr (std::is_same_v<T, int32_t>) v = m.i4[n4++];
        else if constexpr (std::is_same_v<T, int16_t>) v = m.i2[n2++];
        else v = m.r4;
    });
    return r;
}

}  // namespace kav::mpi
