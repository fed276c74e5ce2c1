// Sizing of the solver's tables, and the hand-off records into them.
#include "family.hpp"

namespace kav::solver {

// Stores the extents, then sizes each table with one slot more than its count in every dimension,
// so that indices from 0 up to the count itself stay valid; for example, nsub = 4 and maxinc = 6
// give increment tables of 5 × (NLEV + 1) × 7.
void Problem::size(const Extents& e) {
    ext = e;
    INCCOL.resize(e.nsub + 1, NLEV + 1, e.maxinc + 1);
    INCROW.resize(e.nsub + 1, NLEV + 1, e.maxinc + 1);
    DINC.resize(e.nsub + 1, NLEV + 1, e.maxinc + 1);
    ZPRB.resize(e.zentries + 1);
    ZLAB.resize(e.zentries + 1);
    IZA1.resize(e.zentries + 1);
    IZA2.resize(e.zentries + 1);
    IZA3.resize(e.zentries + 1);
    IZA4.resize(e.zentries + 1);
    ZOVD.resize(e.zentries + 1, NLEV + 1);
    ZOVR.resize(e.zentries + 1, NLEV + 1);
}

// Copies the three coupling-matrix counts into the per-subproblem arrays at index k; k is not
// range-checked here.
void Problem::set_coupling_counts(int32_t k, const handoff::MatrixCounts& c) {
    NNZC[k] = c.NNZ;
    NZEROC[k] = c.NZER;
    NIXBC[k] = c.NIXB;
}

void Problem::set_resource_level(int32_t j, int32_t l, const handoff::ResourceLevel& r) {
    IRL1[j][l] = r.IRL1;
    IRL2[j][l] = r.IRL2;
    IRL3[j][l] = r.IRL3;
}

void Problem::set_zentry(int32_t d, const handoff::ZEntry& e) {
    ZPRB[d] = e.prob;
    ZLAB[d] = e.label;
    IZA1[d] = e.iza[0];
    IZA2[d] = e.iza[1];
    IZA3[d] = e.iza[2];
    IZA4[d] = e.iza[3];
}

void Problem::set_zlevel(int32_t d, int32_t l, const handoff::ZLevel& z) {
    ZOVD[d][l] = z.zovd;
    ZOVR[d][l] = z.zovr;
}

void Problem::set_caps(int32_t k, int32_t j, const handoff::ResourceCaps& c) {
    RRK1[k][j] = c.RRK1;
    RRK2[k][j] = c.RRK2;
    RRK3[k][j] = c.RRK3;
    RRK4[k][j] = c.RRK4;
}

void Problem::set_places(int32_t k, int32_t j, const handoff::ResourcePlaces& q) {
    IRK1[k][j] = q.IRK1;
    IRK2[k][j] = q.IRK2;
    IRK3[k][j] = q.IRK3;
    IRK4[k][j] = q.IRK4;
    IRK5[k][j] = q.IRK5;
    IRK6[k][j] = q.IRK6;
}

void Problem::set_row_class(int32_t k, int32_t q, const handoff::RowClass& c) {
    IKA[k][q] = c.IKA;
    IKB[k][q] = c.IKB;
}

void Problem::set_level_caps(int32_t k, int32_t j, int32_t l, const handoff::LevelCaps& c) {
    RRL1[k][j][l] = c.RRL1;
    RRL2[k][j][l] = c.RRL2;
}

void Problem::set_increment(int32_t k, int32_t l, int32_t i, const handoff::Increment& inc) {
    INCCOL[k][l][i] = inc.col;
    INCROW[k][l][i] = inc.row;
    DINC[k][l][i] = inc.value;
}

// Copies one record into slot k of the per-subproblem arrays. The matrix counts come from r.mat,
// and NROW, NCOL and NZO go to NRK, NCK and NZK.
void Problem::set_record(int32_t k, const handoff::ProblemRecord& r) {
    KR01[k] = r.KR01;
    KR02[k] = r.KR02;
    KR03[k] = r.KR03;
    KCODE[k] = r.KCODE;
    KR05[k] = r.KR05;
    KR06[k] = r.KR06;
    KR07[k] = r.KR07;
    KR08[k] = r.KR08;
    KR09[k] = r.KR09;
    NRK[k] = r.NROW;
    NCK[k] = r.NCOL;
    NZK[k] = r.NZO;
    NNZK[k] = r.mat.NNZ;
    NZEROK[k] = r.mat.NZER;
    NIXBK[k] = r.mat.NIXB;
    KR16[k] = r.KR16;
    KR17[k] = r.KR17;
    KR18[k] = r.KR18;
    KR19[k] = r.KR19;
    KR20[k] = r.KR20;
    KR21[k] = r.KR21;
    KFLAG[k] = r.KFLAG;
}

// True only when every header count fits the fixed table bounds. The level count needs one spare
// slot (NLEVEL + 1 <= NLEV). The subproblems and coupling rows together must fit TMLD: NSUB = 4
// with NCROW = 3 needs TMLD >= 6.
bool header_fits(const Problem& pb) {
    return pb.NSUB >= 1 && pb.NSUB <= NPROB && pb.NCRES >= 0 && pb.NCRES <= MAXCRES && pb.NLEVEL >= 0 &&
           pb.NLEVEL + 1 <= NLEV && pb.NCROW >= 2 && pb.NCROW <= LDC && pb.NZOTOT >= 0 &&
           pb.NZOTOT + 1 <= MAXZENT && pb.NSUB + pb.NCROW - 1 <= TMLD;
}

// Multiplies rows by columns in 64 bits, so a large m × n cannot overflow before the NNZ and NZER
// bounds are tested. NZO may reach at most n − 2, so n = 10 allows up to 8. The header's NCROW
// must not exceed this record's row count.
bool record_fits(const Problem& pb, const handoff::ProblemRecord& r) {
    const int32_t m = r.NROW, n = r.NCOL, nz = r.NZO;
    const int64_t cells = int64_t{m} * n;
    return m >= 2 && m <= MAXROW && n >= 2 && n <= MAXCOL && nz >= 0 && nz <= n - 2 && nz + 1 <= MAXNZ &&
           r.mat.NNZ >= 0 && r.mat.NNZ <= cells && r.mat.NZER >= 0 && r.mat.NZER <= cells && r.mat.NIXB >= 0 &&
           pb.NCROW <= m;
}

void SolverState::size(const Extents& e) {
    ext = e;
    // Without a work tableau there is still a column 0 / row 0 slot, so the
    // accessors stay defined; nothing reads them.
    T.resize(e.rows > 0 ? e.cols + 1 : 0, e.rows > 0 ? e.rows + 1 : 0);
    // ACPL has no extra slot, unlike the other tables here: exactly cols × ldc.
    ACPL.resize(e.cols, e.ldc);
    RSCL.resize(e.nsub + 1, e.rows + 1);
    CSCL.resize(e.nsub + 1, e.cols + 1);
    PROPX.resize(e.nsub + 1, NSLOT + 1, e.cols + 1);
}

void MasterState::size(const Extents& e) {
    ext = e;
    XRES.resize(e.nvres, NLEV);
    // Reads XRES's first extent after the resize, so XZERO matches the stored table rather than
    // e.nvres as given.
    XZERO = static_cast<int32_t>(XRES.extent1());  // a new table is all zeros
    XCUR.resize(e.nvres, NLEV);
    TM.resize(e.cols, e.rows);
}

}  // namespace kav::solver
