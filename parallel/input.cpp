// Process 0: reads the input set (PAR1, PAR3, PAR5, TAB, 1TAB) and hands
// every worker its set-up as each item is read.  Every count is checked
// against the table it fills before it is used; a failure returns its code
// (the caller prints the error line, writes the results record and ends
// every process).
#include "input.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "comm.hpp"
#include "errcodes.hpp"
#include "handoff.hpp"
#include "labels.hpp"
#include "lines.hpp"
#include "packed.hpp"

namespace kav::mpi {

namespace {

using namespace kav::solver;

template <class T>
void to_all(MpiState& st, int code, const T* p, int32_t n) {
    for (int w = 1; w < st.NPROCS; ++w) send(w, w, code, p, n);
}
template <class T>
void to_pair(int k, int code, const T* p, int32_t n) {
    for (int m = 1; m <= NPERSUB; ++m) send(rank_of(k, m), rank_of(k, m), code, p, n);
}

// The general real buffer of a worker, which takes one subproblem's
// increments (and the 0-Z level values and the prices).
int64_t general_buffer(const MpiState& st) {
    const int64_t nl = st.pb.NLEVEL + 1;
    return std::max({8 * int64_t{extent(st, EXT_COLS)} - 16, nl * (st.pb.NZOTOT + 1), nl * extent(st, EXT_INCS), int64_t{st.RMAX()} - 2});
}

// A label of a subproblem's initial basis names a row (slack, or equality
// slack -5000) or a column (continuous variable, 0-Z variable 5000+v or its
// complement 6000+v) of an m x n tableau; the solver indexes its scales and
// columns by it.
bool label_fits(int16_t l, int32_t m, int32_t n) {
    if (l <= -lbl::EQ) return -l - lbl::EQ <= m - 1;
    if (l <= 0) return -l <= m - 1;
    if (l < lbl::ZO) return l <= n - 1;
    const int32_t v = l <= lbl::ZC ? l - lbl::ZO : l - lbl::ZC;
    return v >= 1 && v <= n - 1;
}
bool labels_fit(const std::vector<int16_t>& irow, const std::vector<int16_t>& icol, int32_t m, int32_t n) {
    // Row 1 and column 1 are the objective and the right-hand sides: the
    // workers label them 0 whatever the list holds.
    for (size_t i = 1; i < irow.size(); ++i)
        if (!label_fits(irow[i], m, n)) return false;
    for (size_t j = 1; j < icol.size(); ++j)
        if (!label_fits(icol[j], m, n)) return false;
    return true;
}

// A set-up failure: its code, and for the line on standard error the file
// and what is wrong with it.
int16_t fail(MpiState& st, int16_t code, const char* file, const std::string& what) {
    st.setup_why = data_path(file) + ": " + what;
    return code;
}
int16_t open_failed(MpiState& st, int16_t code, const std::string& path, int status) {
    st.pnt.write(fmt::lines::status_line(), {int32_t{status}});
    st.setup_why = describe_failure("open", path, status);
    return code;
}
std::string of_sub(const std::string& what, int32_t k) { return what + " of subproblem " + std::to_string(k); }
// The file ended (or could not be read) within `what`.
int16_t short_read(MpiState& st, int16_t code, const char* file, const std::string& what) {
    std::error_code ec;
    if (std::filesystem::file_size(data_path(file), ec) == 0 && !ec)
        return fail(st, code, file, "the file is empty (a missing input file is created empty)");
    return fail(st, code, file, "the file ends within " + what);
}

// Every value of a list read from the input set is a number.
template <class T>
bool finite(const T* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(p[i])) return false;
    return true;
}
template <class T>
bool finite(const std::vector<T>& v) { return finite(v.data(), v.size()); }
int16_t not_finite(MpiState& st, const char* file, const std::string& what) {
    return fail(st, ERR_NOT_FINITE, file, "a NaN or an infinity in " + what);
}

// Run words of `nixb` run bytes as they travel (half the bytes, at most
// what the buffer holds).
int32_t run_words(int32_t nixb, size_t held) {
    return nixb / 2 < static_cast<int32_t>(held) ? nixb / 2 : static_cast<int32_t>(held);
}

// Subproblem k's PAR2 records behind the PAR1 ones: its resource
// capacities and result positions, its problem record, its row classes and
// label lists, each checked and sent to k's pair as it is read.  `nvres`
// counts the result positions of the subproblems so far.
int16_t read_records(MpiState& st, handoff::In& r, int32_t k, int64_t& nvres) {
    Problem& pb = st.pb;
    const int32_t ncres = pb.NCRES;
    for (int32_t j = 1; j <= ncres; ++j) {
        handoff::ResourceCaps c{};
        handoff::get(r, c);
        pb.set_caps(k, j, c);
    }
    for (int32_t j = 1; j <= ncres; ++j) {
        handoff::ResourcePlaces q{};
        handoff::get(r, q);
        pb.set_places(k, j, q);
    }
    if (r.bad()) return short_read(st, ERR_READ_PAR1, "PAR1.DAT", of_sub("the resource records", k));
    for (const auto& c : msg::CAPS)
        if (!finite(&(pb.*c.list)[k][1], static_cast<size_t>(ncres)))
            return not_finite(st, "PAR1.DAT", of_sub("the resource records", k));
    for (const auto& c : msg::CAPS) to_pair(k, c.code, &(pb.*c.list)[k][1], ncres);
    for (const auto& p : msg::PLACES) to_pair(k, p.code, &(pb.*p.list)[k][1], ncres);
    // The problem record.
    handoff::ProblemRecord pr{};
    handoff::get(r, pr);
    if (r.bad()) return short_read(st, ERR_READ_PAR1, "PAR1.DAT", of_sub("the problem record", k));
    if (!record_fits(st, pr))
        return fail(st, ERR_READ_PAR1, "PAR1.DAT",
                    of_sub("the problem record", k) + " holds extents or counts beyond the tables or extents 1, 2, 5, 6");
    if (!std::isfinite(pr.KR06)) return not_finite(st, "PAR1.DAT", of_sub("the problem record", k));
    nvres += pr.NCOL - 2;
    if (nvres > extent(st, EXT_VRES))
        return fail(st, ERR_READ_PAR1, "PAR1.DAT", "the result positions up to subproblem " + std::to_string(k) +
                                                       " pass extent 4 (" + std::to_string(extent(st, EXT_VRES)) + ")");
    pb.set_record(k, pr);
    const RecordMessage rm = to_message(pr);
    to_pair(k, msg::REC_I4, rm.i4, static_cast<int32_t>(std::size(rm.i4)));
    to_pair(k, msg::REC_I2, rm.i2, static_cast<int32_t>(std::size(rm.i2)));
    to_pair(k, msg::REC_R4, &rm.r4, 1);
    // Its row classes and label lists.
    for (int32_t q = 1; q <= NCLASS; ++q) {
        handoff::RowClass c{};
        handoff::get(r, c);
        pb.set_row_class(k, q, c);
    }
    if (r.bad()) return short_read(st, ERR_READ_PAR1, "PAR1.DAT", of_sub("the row classes", k));
    to_pair(k, msg::IKA, &pb.IKA[k][1], NCLASS);
    to_pair(k, msg::IKB, &pb.IKB[k][1], NCLASS);
    const int32_t m = pb.NRK[k], n = pb.NCK[k];
    std::vector<int16_t> irow(m), icol(n);
    r.get_n(irow.data(), m);
    r.get_n(icol.data(), n);
    if (r.bad()) return short_read(st, ERR_READ_PAR1, "PAR1.DAT", of_sub("the label lists", k));
    if (!labels_fit(irow, icol, m, n))
        return fail(st, ERR_READ_PAR1, "PAR1.DAT", of_sub("a label", k) + " names no row or column of it");
    to_pair(k, msg::IROW, irow.data(), m);
    to_pair(k, msg::ICOL, icol.data(), n);
    return 0;
}

// Subproblem k's PAR3 records: its resource levels, increment counts and
// increments (echoed into the print file), checked and sent to k's pair.
int16_t read_levels(MpiState& st, handoff::In& p3, int32_t k) {
    Problem& pb = st.pb;
    const int32_t ncres = pb.NCRES, nl = pb.NLEVEL + 1;
    for (int32_t j = 1; j <= ncres; ++j)
        for (int32_t l = 1; l <= nl; ++l) {
            handoff::LevelCaps c{};
            handoff::get(p3, c);
            if (!std::isfinite(c.RRL1) || !std::isfinite(c.RRL2))
                return not_finite(st, "PAR3.DAT", of_sub("the resource levels", k));
            pb.set_level_caps(k, j, l, c);
        }
    int32_t total = 0;
    for (int32_t l = 1; l <= nl; ++l) {
        pb.NINC[k][l] = p3.get<int16_t>();
        // The increments of a level fill a list of extent 3 entries.
        if (pb.NINC[k][l] < 0 || pb.NINC[k][l] > extent(st, EXT_INCS))
            return fail(st, err::READ_PAR3, "PAR3.DAT",
                        of_sub("the increment count of level " + std::to_string(l), k) + " is outside 0.." +
                            std::to_string(extent(st, EXT_INCS)) + " (extent 3)");
        total += pb.NINC[k][l];
    }
    if (p3.bad()) return short_read(st, err::READ_PAR3, "PAR3.DAT", of_sub("the level records", k));
    if (total > general_buffer(st))
        return fail(st, err::READ_PAR3, "PAR3.DAT", of_sub("the increments", k) + " pass a worker's real buffer");
    to_pair(k, msg::NINC, &pb.NINC[k][1], nl);
    std::vector<int16_t> cc, rc;
    std::vector<double> dd;
    for (int32_t l = 1; l <= nl; ++l) {
        int64_t objective_incs = 0;  // the level's list of objective increments
        for (int32_t i = 1; i <= pb.NINC[k][l]; ++i) {
            handoff::Increment inc{};
            handoff::get(p3, inc);
            if (inc.row == 0) ++objective_incs;
            if (p3.bad()) return short_read(st, err::READ_PAR3, "PAR3.DAT", of_sub("the increments", k));
            if (objective_incs > extent(st, EXT_COLS))
                return fail(st, err::READ_PAR3, "PAR3.DAT",
                            of_sub("the objective increments at a level", k) + " pass extent 6 (the columns)");
            if (!std::isfinite(inc.value)) return not_finite(st, "PAR3.DAT", of_sub("the increments", k));
            st.pnt.write(fmt::lines::status_line(), {inc.col, inc.row});
            st.pnt.write(fmt::lines::values8(), {inc.value});
            pb.set_increment(k, l, i, inc);
            cc.push_back(inc.col);
            rc.push_back(inc.row);
            dd.push_back(inc.value);
        }
    }
    if (total != 0) {
        to_pair(k, msg::INCCOL, cc.data(), total);
        to_pair(k, msg::INCROW, rc.data(), total);
        to_pair(k, msg::DINC, dd.data(), total);
    }
    return 0;
}

// One packed matrix of subproblem k (`what`: which) from TAB.DAT (its nnz
// values into vals) and 1TAB.DAT (the run words of its nixb run bytes into
// runs), checked and sent to k's pair with the codes of values and runs.
struct PackedMessage {
    const char* what;  // "the first matrix" or "the second matrix"
    int vals, runs;    // message codes
};
int16_t read_packed(MpiState& st, handoff::In& tv, handoff::In& tr, int32_t k, const PackedMessage& pm, int32_t nnz,
                    int32_t nixb, std::vector<double>& vals, std::vector<int16_t>& runs) {
    vals.assign(static_cast<size_t>(nnz > 0 ? nnz : 0), 0.0);
    tv.get_n(vals.data(), static_cast<int64_t>(vals.size()));
    if (tv.bad()) return short_read(st, err::READ_TAB, "TAB.DAT", of_sub(pm.what, k));
    if (!finite(vals)) return not_finite(st, "TAB.DAT", of_sub(pm.what, k));
    to_pair(k, pm.vals, vals.data(), static_cast<int32_t>(vals.size()));
    runs.assign(static_cast<size_t>(3 * packed::runs_in(nixb)), 0);
    tr.get_n(runs.data(), static_cast<int64_t>(runs.size()));
    if (tr.bad()) return short_read(st, err::READ_TAB, "1TAB.DAT", of_sub(pm.what, k));
    to_pair(k, pm.runs, runs.data(), run_words(nixb, runs.size()));
    return 0;
}

// Per subproblem its records, increments and first matrix, then the second
// matrices (kept for the master problems) and the 0-Z counts of all.
int16_t read_subproblems(MpiState& st, handoff::In& r) {
    Problem& pb = st.pb;
    const int32_t nsub = pb.NSUB;
    handoff::In p3{st.par3};
    {
        const std::string tab = data_path("C:\\KAV\\TAB.DAT"), itab = data_path("C:\\KAV\\1TAB.DAT");
        const int s1 = st.tab.open(tab, BinUnit::Mode::sequential, BinUnit::Access::read);
        if (s1 != 0) return open_failed(st, err::OPEN_TAB0, tab, s1);
        const int s2 = st.itab.open(itab, BinUnit::Mode::sequential, BinUnit::Access::read);
        if (s2 != 0) return open_failed(st, err::OPEN_1TAB0, itab, s2);
    }
    handoff::In tv{st.tab}, tr{st.itab};
    int64_t nvres = 0;  // result positions of one level, over the subproblems so far
    std::vector<double> vals;
    std::vector<int16_t> runs;
    for (int32_t k = 1; k <= nsub; ++k) {
        if (const int16_t code = read_records(st, r, k, nvres)) return code;
        if (const int16_t code = read_levels(st, p3, k)) return code;
        const PackedMessage first{"the first matrix", msg::TAB_VALS, msg::TAB_RUNS};
        if (const int16_t code = read_packed(st, tv, tr, k, first, pb.NNZK[k], pb.NIXBK[k], vals, runs)) return code;
    }
    st.cpl_vals.assign(static_cast<size_t>(nsub) + 1, {});
    st.cpl_runs.assign(static_cast<size_t>(nsub) + 1, {});
    for (int32_t k = 1; k <= nsub; ++k) {
        const PackedMessage second{"the second matrix", msg::CPL_VALS, msg::CPL_RUNS};
        if (const int16_t code =
                read_packed(st, tv, tr, k, second, pb.NNZC[k], pb.NIXBC[k], st.cpl_vals[k], st.cpl_runs[k]))
            return code;
    }
    // NZO of every subproblem.
    std::vector<int16_t> nzo(static_cast<size_t>(nsub));
    for (int32_t k = 1; k <= nsub; ++k) nzo[k - 1] = pb.NZK[k];
    to_all(st, msg::NZO, nzo.data(), nsub);
    return 0;
}

// A part of PAR1.DAT behind the header, read whole into the tables: its
// checks, then its messages to the workers that take it (0, or the code of
// the failure).
int16_t send_par1_part(MpiState& st, const handoff::In& r, Par1Part part) {
    const Problem& pb = st.pb;
    const int32_t nsub = pb.NSUB, ncres = pb.NCRES, nl = pb.NLEVEL + 1, nzo1 = pb.NZOTOT + 1;
    switch (part) {
        case Par1Part::coupling_counts:
            if (r.bad()) return short_read(st, ERR_READ_PAR1, "PAR1.DAT", "the second matrices' counts");
            for (int32_t k = 1; k <= nsub; ++k) {
                const int64_t cells = int64_t{st.RMAX()} * MAXCOL;
                if (pb.NNZC[k] < 0 || pb.NNZC[k] > cells || pb.NZEROC[k] < 0 || pb.NIXBC[k] < 0 ||
                    packed::runs_in(pb.NIXBC[k]) > cells)
                    return fail(st, ERR_READ_PAR1, "PAR1.DAT",
                                of_sub("the counts of the second matrix", k) + " pass its cells");
            }
            for (int32_t k = 1; k <= nsub; ++k) {
                to_pair(k, msg::CPL_NNZ, &pb.NNZC[k], 1);
                to_pair(k, msg::CPL_NZERO, &pb.NZEROC[k], 1);
                to_pair(k, msg::CPL_NIXB, &pb.NIXBC[k], 1);
            }
            return 0;
        case Par1Part::resource_words:
            if (r.bad()) return short_read(st, ERR_READ_PAR1, "PAR1.DAT", "the resource words");
            for (int32_t k = 1; k <= nsub; ++k) to_pair(k, msg::IKR, &pb.IKR[k][1], ncres);
            return 0;
        case Par1Part::resource_levels: {
            if (r.bad()) return short_read(st, ERR_READ_PAR1, "PAR1.DAT", "the resource levels");
            // IRL1..IRL3, resource outer, level inner.
            std::vector<int32_t> l1, l2, l3;
            for (int32_t j = 1; j <= ncres; ++j)
                for (int32_t l = 1; l <= nl; ++l) {
                    l1.push_back(pb.IRL1[j][l]);
                    l2.push_back(pb.IRL2[j][l]);
                    l3.push_back(pb.IRL3[j][l]);
                }
            const int32_t nrl = ncres * nl;
            for (int w = 1; w < st.NPROCS; ++w) {
                send(w, w, msg::IRL1, l1.data(), nrl);
                send(w, w, msg::IRL2, l2.data(), nrl);
                send(w, w, msg::IRL3, l3.data(), nrl);
            }
            return 0;
        }
        case Par1Part::zentries: {
            if (r.bad()) return short_read(st, ERR_READ_PAR1, "PAR1.DAT", "the 0-Z entry list");
            // The level values, entry outer, level inner.
            std::vector<double> zd;
            std::vector<float> zr;
            for (int32_t d = 1; d <= nzo1; ++d)
                for (int32_t l = 1; l <= nl; ++l) {
                    zd.push_back(pb.ZOVD[d][l]);
                    zr.push_back(pb.ZOVR[d][l]);
                }
            if (!finite(zd) || !finite(zr)) return not_finite(st, "PAR1.DAT", "the 0-Z entry list");
            for (int w = 1; w < st.NPROCS; ++w)
                for (const auto& z : msg::ZLIST) send(w, w, z.code, &(pb.*z.list)[1], nzo1);
            for (int w = 1; w < st.NPROCS; ++w) {
                send(w, w, msg::ZOVD, zd.data(), nzo1 * nl);
                send(w, w, msg::ZOVR, zr.data(), nzo1 * nl);
            }
            return 0;
        }
    }
    return 0;
}

}  // namespace

bool record_fits(const MpiState& st, const handoff::ProblemRecord& r) {
    const int64_t cells = int64_t{r.NROW} * r.NCOL;
    const int32_t nixb = r.mat.NIXB;
    // The packed values and run words travel into buffers of extents 1 and
    // 2 (the run buffer holds at least the 0-Z list's length); the tableau
    // has extent 5 rows and extent 6 columns.
    const int64_t ext1 = st.IEXT[EXT_VALUES] > 0 ? st.IEXT[EXT_VALUES] : 0, ext2 = st.IEXT[EXT_RUNS] > 0 ? st.IEXT[EXT_RUNS] : 0;
    const int64_t runbuf = std::max<int64_t>(ext2, st.pb.NZOTOT + 1);
    return solver::record_fits(st.pb, r) && r.NROW <= st.IEXT[EXT_ROWS] && r.NCOL <= st.IEXT[EXT_COLS] && r.mat.NNZ <= ext1 &&
           packed::runs_in(nixb) <= cells && nixb / 2 <= runbuf;
}

int16_t open_input(MpiState& st) {
    // PAR5.DAT takes the results; the others are only read.
    auto open = [&](BinUnit& u, const char* name, int16_t code, BinUnit::Access access = BinUnit::Access::read) {
        const std::string path = data_path(name);
        const int s = u.open(path, BinUnit::Mode::sequential, access);
        if (s == 0) return true;
        st.IERR = open_failed(st, code, path, s);
        return false;
    };
    if (!open(st.par1, "C:\\KAV\\PAR1.DAT", err::OPEN_PAR1)) return st.IERR;
    if (!open(st.par3, "C:\\KAV\\PAR3.DAT", err::OPEN_PAR3)) return st.IERR;
    if (!open(st.par5, "C:\\KAV\\PAR5.DAT", err::OPEN_PAR5, BinUnit::Access::update)) return st.IERR;
    return 0;
}

int16_t read_header(MpiState& st) {
    Problem& pb = st.pb;
    handoff::In r{st.par1};
    for (int i = 1; i <= handoff::NEXTENT; ++i) st.IEXT[i] = r.get<int32_t>();
    handoff::get(r, pb.header());  // NCROW: RMAX
    const bool fits = header_fits(pb) && extents_fit(st);
    if (r.bad()) return short_read(st, ERR_READ_PAR1, "PAR1.DAT", "its extents and header");
    if (!fits)
        return fail(st, ERR_READ_PAR1, "PAR1.DAT", "the header or the extents pass the program's tables (60 subproblems, "
                                                   "60 resources, 6 levels, 400 coupling rows, 2400 rows and columns)");
    handoff::In f{st.par5};
    st.PAR5FL = f.get<int16_t>();
    if (f.bad()) return fail(st, err::READ_PAR5_FLAG, "PAR5.DAT", "no flag word");
    if (st.NPROCS != NPERSUB * pb.NSUB + 1)
        return fail(st, ERR_NPROCS, "PAR1.DAT",
                    std::to_string(pb.NSUB) + " subproblems take " + std::to_string(NPERSUB * pb.NSUB + 1) +
                        " processes; " + std::to_string(st.NPROCS) + " were started");
    return 0;
}

int16_t read_and_send(MpiState& st) {
    Problem& pb = st.pb;
    size_problem(st);

    // Extents, header and flag, all thirteen to each worker.
    for (int w = 1; w < st.NPROCS; ++w) {
        for (int i = 1; i <= handoff::NEXTENT; ++i) send1(w, w, msg::IEXT1 + (i - 1), st.IEXT[i]);
        const int* code = msg::HEADER;
        handoff::Header::items(pb.header(), [&](const int16_t& v) { send1(w, w, *code++, v); });
        send1(w, w, msg::PAR5FL, st.PAR5FL);
    }

    handoff::In r{st.par1};
    int16_t code = 0;
    pb.read_par1_parts(r, [&](Par1Part part) {
        code = send_par1_part(st, r, part);
        return code == 0;
    });
    if (code != 0) return code;
    return read_subproblems(st, r);
}

}  // namespace kav::mpi
