/*
 * Moves one problem's coupling matrix between a column-major array and the packed value and run
 * files. wrtab picks the problem, row count and offsets from iomode, seeks both files, packs the
 * matrix and stores its nonzero, zero and run-word counts. rdtab seeks the scratch slot, unpacks
 * with the stored run-word count and checks what it found against the stored counts. Mode 4 sets
 * the next problem's offsets from this one's, so problems must be written there in order.
 */
#include "slots.hpp"

#include "errcodes.hpp"
#include "fmt.hpp"
#include "lines.hpp"
#include "packed.hpp"

namespace kav::decomp {

namespace {

// Problem and row count of a call are known to fit the tables and the
// matrix; anything else is treated like a failed positioning (nothing is
// read or written).
bool fits(const EntryState& e, int16_t p, int32_t rows, int32_t lda) {
    // Problems are 1-based; anything outside 1..NPROB is refused before it indexes NCOL.
    if (p < 1 || p > solver::NPROB) return false;
    const int32_t ncol = e.NCOL[p - 1];
    return rows >= 0 && rows <= lda && ncol >= 1 && ncol <= solver::MAXCOL;
}

}  // namespace

int16_t wrtab(DecompState& ds, int16_t iomode, int16_t kprob, int16_t j, int16_t ncrow,
              const double* a, int32_t lda) {
    EntryState& e = ds.ent;
    e.IOMODE = iomode;
    const int16_t p = iomode == 2 ? j : kprob;
    // Mode 3 truncates RMAX, so RMAX 12.7 gives 12 rows.
    const int32_t rows = iomode == 3 ? static_cast<int32_t>(e.RMAX) : ncrow;
    if (!fits(e, p, rows, lda)) return e.IERR = err::STORE_OR_SEEK;

    const int64_t offv = iomode == 4 ? e.IOFFV[p - 1] : e.ISLOT[p - 1];
    const int64_t offi = iomode == 4 ? e.IOFFI[p - 1] : e.ISLOT[p - 1];
    // If either seek fails, nothing is packed and IERR 10 is returned.
    if (e.tab20.seek(offv) != 0 || e.itab20.seek(offi) != 0) return e.IERR = err::STORE_OR_SEEK;

    packed::FileValueSink vs{e.tab20};
    packed::FileRunSink rs{e.itab20};
    const packed::PackResult r = packed::pack(a, lda, rows, e.NCOL[p - 1], vs, rs);
    e.NNZ[p - 1] = r.counts.nnz;
    e.NZER[p - 1] = r.counts.nzero;
    e.NIXB[p - 1] = r.counts.nixb;
    // A refused write leaves the stored counts short of rows*columns.
    e.IERR = r.status == packed::PackStatus::ok ? err::NONE : err::COUNTS_WRITE;
    if (iomode == 4) {
        e.IOFFI[p] = e.IOFFI[p - 1] + r.counts.nixb;
        // Each value takes 8 bytes, so with IOFFV(p) = 0 and 5 nonzeros problem p+1 starts at byte
        // 40; the run offset advances by NIXB.
        e.IOFFV[p] = e.IOFFV[p - 1] + 8 * static_cast<int64_t>(r.counts.nnz);
    }
    return e.IERR;
}

int16_t rdtab(DecompState& ds, int16_t iomode, int16_t kprob, int16_t j, int16_t ncrow,
              double* a, int32_t lda) {
    EntryState& e = ds.ent;
    e.IOMODE = iomode;
    const int16_t p = iomode == 1 ? j : kprob;
    const int32_t rows = iomode == 1 ? static_cast<int32_t>(e.RMAX) : ncrow;
    if (!fits(e, p, rows, lda)) return e.IERR = err::STORE_OR_SEEK;
    const int32_t ncol = e.NCOL[p - 1];

    const int64_t off = e.ISLOT[p - 1];
    // Both files keep the scratch slot at the same offset ISLOT(p); the compact positions are
    // never read here.
    if (e.tab20.seek(off) != 0 || e.itab20.seek(off) != 0) return e.IERR = err::STORE_OR_SEEK;

    packed::FileValueSource vs{e.tab20};
    packed::FileRunSource rs{e.itab20};
    const packed::UnpackResult r = packed::unpack(a, lda, rows, ncol, vs, rs, e.NIXB[p - 1]);
    switch (r.status) {
        case packed::UnpackStatus::ok:
            break;
        case packed::UnpackStatus::run_read_failed:
            return e.IERR = err::READ_ZRUN;
        case packed::UnpackStatus::value_read_failed:
            ds.pnt.write(fmt::lines::banner3(), {int32_t{STOP_SLOT_READ}});
            ds.pnt.write(fmt::lines::status_line(), {e.IOMODE, int32_t{ncol}});
            return e.IERR = err::READ_VALUE;
        default:
            return e.IERR = err::STORE_OR_SEEK;
    }
    const int64_t cells = static_cast<int64_t>(rows) * ncol;
    // With 3 rows and 4 columns, values plus zeros must come to 12 and also match the counts wrtab
    // stored.
    if (r.values != e.NNZ[p - 1] || r.zeros != e.NZER[p - 1] ||
        static_cast<int64_t>(r.values) + r.zeros != cells) {
        ds.pnt.write(fmt::lines::banner3(), {int32_t{STOP_SLOT_COUNTS}});
        ds.pnt.write(fmt::lines::status_line(),
                    {e.NNZ[p - 1], r.values, e.NZER[p - 1], r.zeros, r.values + r.zeros,
                     int32_t{rows}, int32_t{ncol}});
        return e.IERR = err::COUNTS_READ;
    }
    return e.IERR = err::NONE;
}

}  // namespace kav::decomp
