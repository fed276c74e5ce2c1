// The decomposition library's families: the bundled sample, random problems
// (continuous, with 0-Z variables for KCODE 501 and for KCODE 500 and below,
// with sensitivity levels and common resources), reruns and second runs in
// one loaded library, many subproblems, hand-off data of every kind, and
// input the entry refuses.
#include <algorithm>
#include <filesystem>
#include <string>

#include "corpus.hpp"
#include "host.hpp"
#include "plain_problem.hpp"

namespace kav::corpus {

using test::Host;
using test::Inc;
using test::PlainProblem;
using test::PlainSub;
using test::Problem;
using test::Sub;

namespace {

// Every call's returned arguments, then XRES of all six levels over the
// result positions of the run, and on to the last nonzero value of any
// level (a value written beyond them shows too).
void record(const std::string& dir, const Host& h, const Problem& p) {
    Record r(dir);
    for (const test::CallRecord& c : h.calls) {
        r.text("call KPROB " + std::to_string(c.kprob_in) + " IFLAG " + std::to_string(c.iflag) + ": KPROB " +
               std::to_string(c.kprob) + " NCROW " + std::to_string(c.ncrow) + " NLEVEL " +
               std::to_string(c.nlevel));
        r.values("ITYPE", c.itype);
        r.values("NINC", c.ninc);
        r.values("INCCOL", c.inccol);
        r.values("INCROW", c.incrow);
        r.values("DINC", c.dinc);
        r.values("RESV", c.resv);
    }
    int positions = 0;
    for (const Sub& s : p.subs) positions += std::max(0, s.ncol - 2);
    positions = std::min(positions, test::XRES_COLS);
    for (int j = positions + 1; j <= test::XRES_COLS; ++j)
        for (int l = 1; l <= test::LD_LEV; ++l)
            if (h.xres(l, j) != 0.0) positions = j;
    for (int l = 1; l <= test::LD_LEV; ++l) {
        std::vector<double> x;
        for (int j = 1; j <= positions; ++j) x.push_back(h.xres(l, j));
        r.values(("XRES level " + std::to_string(l)).c_str(), x);
    }
}

// A run of `p`, then, when given, a rerun (IFLAG 1) or a second run with
// `then`, all in one loaded library.
Run solve(const Build& b, std::string family, std::string name, Problem p,
          std::function<void(Host&)> then = nullptr) {
    return {std::move(family), std::move(name), [so = b.decomp_so, p, then](const std::string& dir) {
                Host h(so);
                h.run(p);
                if (then) then(h);
                record(dir, h, p);
            }};
}

// The bundled sample with right-hand side `rhs` of its common row.
Problem sample(double rhs) {
    PlainProblem pp;
    pp.subs = {PlainSub{0, {3, 2}, {{1, 1}}, {1}}, PlainSub{0, {1, 4}, {{1, 1}}, {1}}};
    pp.cpl = {{{2, 0.5}, {1, 2}}};
    pp.rhs = {rhs};
    return test::to_host(pp, 1);
}

// Common resources: the data the 0-Z tail tests its proposals against, wide
// member capacities, and their per-level limits.
void add_resources(Problem& p, int ncres, Draw& d, int seed) {
    p.ncres = static_cast<int16_t>(ncres);
    for (Sub& s : p.subs) {
        for (auto& v : s.rrk) v.assign(ncres, 0.0f);
        for (auto& v : s.irk) v.assign(ncres, 0);
        s.rrl1.assign(ncres, {});
        s.rrl2.assign(ncres, {});
        for (int j = 0; j < ncres; ++j) {
            s.rrk[0][j] = 100.0f;
            for (int q = 1; q < 4; ++q) s.rrk[q][j] = static_cast<float>(d(0, 40)) * 0.5f;
            for (int q = 0; q < 6; ++q) s.irk[q][j] = static_cast<int16_t>(d(0, 3));
            for (int l = 0; l < 6; ++l) {
                s.rrl1[j][l] = static_cast<float>(d(0, 60)) * 0.5f;
                s.rrl2[j][l] = static_cast<float>(d(0, 60)) * 0.5f;
            }
        }
    }
    p.fill_passthrough(seed);  // sizes the per-resource items too
}

// Sensitivity levels 2..nlevel+1: increments of profits, right-hand sides
// and entries of each subproblem's own rows, the 0-Z values per level.
void add_levels(Problem& p, int nlevel, Draw& d) {
    p.nlevel = static_cast<int16_t>(nlevel);
    for (Sub& s : p.subs) {
        const int nv = s.ncol - 2, nr = s.nrow - 2;
        for (int l = 2; l <= nlevel + 1; ++l) {
            std::vector<Inc>& incs = s.inc[l - 1];
            incs.clear();
            for (int n = d(1, 3); n > 0; --n) {
                const auto v = static_cast<int16_t>(d(1, nv));
                const auto r = static_cast<int16_t>(-d(1, std::max(1, nr)));
                switch (d(0, 2)) {
                case 0: incs.push_back({v, 0, d.quarter(-1.0, 2.0)}); break;
                case 1: incs.push_back({0, r, d.quarter(0.25, 1.5)}); break;
                default: incs.push_back({v, r, d.quarter(-0.5, 1.0)});
                }
            }
        }
        for (int k = 2; k <= s.nzo + 1; ++k)
            for (int l = 0; l < 6; ++l) {
                s.zovd[k - 1][l] = d(0, 8);
                s.zovr[k - 1][l] = static_cast<float>(d(0, 12)) * 0.5f;
            }
    }
}

// Attribute words and values of the 0-Z variables and the problem record
// items the 0-Z tail reads, at random in small ranges.
void add_zo_attributes(Problem& p, Draw& d) {
    for (size_t k = 0; k < p.subs.size(); ++k) {
        Sub& s = p.subs[k];
        for (int c = 2; c <= s.nzo + 1; ++c) {
            s.iza[c - 1] = {static_cast<int16_t>(d(0, 2)), static_cast<int16_t>(d(0, 2)),
                            static_cast<int16_t>(d(0, 2)), static_cast<int16_t>(d(0, 2))};
            s.zovd[c - 1][0] = d(1, 8);
            s.zovr[c - 1][0] = static_cast<float>(d(0, 12)) * 0.5f;
        }
        p.kr01[k] = p.kr02[k] = p.kr07[k] = p.kr08[k] = p.kr16[k] = 0;
        p.kr17[k] = static_cast<int16_t>(d(0, 2));
        p.kr18[k] = static_cast<int16_t>(d(0, 2));
        p.kr19[k] = static_cast<int16_t>(d(0, 1));
        p.kr20[k] = p.kr21[k] = 0;
        p.kr06[k] = static_cast<float>(d(5, 30));
    }
}

// A problem full of ties: entries 0 to 2, profits from three values, runs
// of identical columns and rows, some of them 3 times their original (after
// scaling, equal but for the last bits), whole right-hand sides and equal
// 0-Z scores, so that the simplex's ratio and pivot choices, SELECT and the
// two sides of a branch point meet equal candidates and the choice rules
// decide.
Problem tied_problem(unsigned seed, size_t max_subs, int16_t kcode) {
    std::mt19937 g(seed);
    auto uni = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(g); };
    PlainProblem pp;
    pp.kcode = kcode;
    const int nsub = uni(1, static_cast<int>(max_subs)), nc = uni(1, 3);
    std::vector<std::vector<int>> same(nsub);     // same[k][v]: the column v copies
    std::vector<std::vector<double>> times(nsub);  // ... times this factor
    for (int k = 0; k < nsub; ++k) {
        PlainSub s;
        s.nz = uni(1, 4);
        const int nv = s.nz + uni(1, 3);
        for (int v = 0; v < nv; ++v) {
            const bool copy = v > 0 && uni(0, 1) == 0;
            same[k].push_back(copy ? same[k][v - 1] : v);
            times[k].push_back(copy && v >= s.nz && uni(0, 1) == 0 ? 3.0 : 1.0);
            s.c.push_back(copy ? times[k][v] * s.c[same[k][v]] : uni(2, 4));
        }
        const int nr = uni(nc, std::max(nc, 4));
        for (int r = 0; r < nr; ++r) {
            if (r > 0 && uni(0, 2) == 0) {  // a copy of the row before, 1 or 3 times
                const double f = uni(0, 1) ? 3.0 : 1.0;
                std::vector<double> row = s.a.back();
                for (double& x : row) x *= f;
                s.a.push_back(row);
                s.b.push_back(f * s.b.back());
                continue;
            }
            std::vector<double> row(nv);
            double sum = 0.0;
            for (int v = 0; v < nv; ++v)
                sum += row[v] = same[k][v] == v ? std::max(0, uni(-1, 2)) : times[k][v] * row[same[k][v]];
            s.a.push_back(row);
            s.b.push_back(std::max(1.0, std::floor(sum / 2.0)));
        }
        bound_by_a_row(s, s.nz);
        // A ">=" row (passed as "<=" times -1): the simplex starts below a
        // row and takes dual steps.
        if (uni(0, 1) == 0) {
            std::vector<double> row(nv);
            for (int v = 0; v < nv; ++v) row[v] = same[k][v] == v ? -std::max(0, uni(-1, 1)) : times[k][v] * row[same[k][v]];
            row[uni(0, nv - 1)] = -1.0;
            s.a.push_back(row);
            s.b.push_back(-1.0);
        }
        pp.subs.push_back(std::move(s));
    }
    pp.cpl.assign(nc, {});
    for (int r = 0; r < nc; ++r) {
        double sum = 0.0;
        for (int k = 0; k < nsub; ++k) {
            std::vector<double> row(pp.subs[k].c.size());
            for (size_t v = 0; v < row.size(); ++v)
                sum += row[v] = same[k][v] == static_cast<int>(v) ? (uni(0, 2) > 0 ? 1.0 : 0.0)
                                                                  : times[k][v] * row[same[k][v]];
            pp.cpl[r].push_back(row);
        }
        pp.rhs.push_back(std::floor(0.4 * sum) + 1.0);
    }
    Problem p = test::to_host(pp, static_cast<int>(seed % 1000));
    for (Sub& s : p.subs)
        for (int c = 2; c <= s.nzo + 1; ++c) s.zovd[c - 1].fill(1.0);
    return p;
}

// A continuous problem of `nsub` subproblems of `ncol` profitable columns,
// each bounded by a row of its own, under two dense rows that bind late:
// the first solve of a subproblem takes about `ncol` pivots, more than
// kavmpi's limit when `ncol` is above 500.
Problem long_problem(unsigned seed, int nsub, int ncol) {
    std::mt19937 g(seed);
    auto uni = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(g); };
    PlainProblem pp;
    const int nc = 2;
    for (int k = 0; k < nsub; ++k) {
        PlainSub s;
        for (int v = 0; v < ncol; ++v) {
            s.c.push_back(0.25 * uni(4, 40));
            std::vector<double> row(ncol, 0.0);
            row[v] = 0.25 * uni(2, 8);
            s.a.push_back(row);
            s.b.push_back(uni(1, 4));
        }
        for (int r = 0; r < 2; ++r) {
            std::vector<double> row(ncol);
            double sum = 0.0;
            for (int v = 0; v < ncol; ++v) sum += row[v] = uni(0, 3) == 0 ? 0.0 : 0.25 * uni(1, 8);
            s.a.push_back(row);
            s.b.push_back(std::floor(sum * 0.9));
        }
        pp.subs.push_back(std::move(s));
    }
    pp.cpl.assign(nc, {});
    for (int r = 0; r < nc; ++r) {
        double sum = 0.0;
        for (int k = 0; k < nsub; ++k) {
            std::vector<double> row(ncol);
            for (double& x : row) sum += x = uni(0, 5) == 0 ? 0.25 * uni(1, 8) : 0.0;
            pp.cpl[r].push_back(row);
        }
        pp.rhs.push_back(std::floor(0.3 * sum) + 1.0);
    }
    return test::to_host(pp, static_cast<int>(seed % 1000));
}

// A random problem whose entries are partly of a size between the element
// tolerance and the pivot tolerance: the simplex meets rows it may not
// pivot on, and steps that make no progress.
Problem tiny_problem(unsigned seed) {
    std::mt19937 g(seed);
    PlainProblem pp = test::random_problem_upto(g, 3);
    std::uniform_int_distribution<int> pick(0, 4);
    std::uniform_real_distribution<double> tiny(2e-7, 4e-6);
    for (PlainSub& s : pp.subs) {
        for (auto& row : s.a)
            for (double& x : row)
                if (pick(g) == 0) x = pick(g) < 2 ? -tiny(g) : tiny(g);
        // A ">=" row, its entries partly too small to pivot on.
        if (pick(g) < 3) {
            std::vector<double> row(s.c.size());
            for (double& x : row) x = pick(g) < 2 ? -tiny(g) : pick(g) == 0 ? -1.0 : 0.0;
            s.a.push_back(row);
            s.b.push_back(pick(g) < 3 ? -1.0 : -tiny(g));
        }
    }
    return test::to_host(pp, static_cast<int>(seed % 1000));
}

// A subproblem of the first kind whose optimum takes a chain of 0-Z
// variables through the proposal's tail: start v1 (resource 1 -> 2), member
// v2 (2 -> 3), v3 left at 0, closing leg v4 (3 -> 0).  The member leg's
// capacity is `cap` against a time of 2, the closing capacity `closing`
// against the chain's time of 9 plus the coupling matrix's offset: values
// between 0.99 and 1 times the time are taken, lower ones reject the chain.
// A second, plain subproblem shares one common row with it.
Problem chain_problem(float cap, float closing) {
    PlainProblem pp;
    pp.kcode = 500;
    PlainSub s;
    s.nz = 4;
    s.c = {5.0, 7.0, -1.0, 11.0, 2.0};
    s.a = {{1.0, 1.0, 1.0, 1.0, 1.0}, {0.0, 0.0, 0.0, 0.0, 1.0}};
    s.b = {10.0, 1.5};
    pp.subs.push_back(s);
    PlainSub t;
    t.c = {3.0, 4.0};
    t.a = {{1.0, 2.0}, {2.0, 1.0}};
    t.b = {4.0, 5.0};
    pp.subs.push_back(t);
    pp.cpl = {{{0.0, 0.0, 0.0, 0.0, 1.0}, {1.0, 1.0}}};
    pp.rhs = {3.0};
    Problem p = test::to_host(pp, 3);
    p.ncres = 3;
    for (Sub& q : p.subs) {
        for (auto& v : q.rrk) v.assign(3, 0.0f);
        for (auto& v : q.irk) v.assign(3, 0);
        q.rrl1.assign(3, {});
        q.rrl2.assign(3, {});
    }
    Sub& c = p.subs[0];
    c.iza[1] = {1, 2, 1, 2};
    c.iza[2] = {2, 3, 2, 3};
    c.iza[3] = {9, 9, 9, 9};
    c.iza[4] = {3, 0, 3, 0};
    const double zovd[] = {5.0, 7.0, 1.0, 11.0};
    const float zovr[] = {2.0f, 3.0f, 1.0f, 4.0f};
    for (int v = 1; v <= 4; ++v) {
        c.zovd[v].fill(zovd[v - 1]);
        c.zovr[v].fill(zovr[v - 1]);
    }
    c.rrk[0] = {50.0f, cap, 50.0f};  // member capacities
    c.rrk[3] = {50.0f, 50.0f, 50.0f};  // closing capacities
    p.fill_passthrough(3);
    p.kr17[0] = 1, p.kr18[0] = 1, p.kr19[0] = 2, p.kr20[0] = 0, p.kr21[0] = 0;
    p.kr06[0] = closing;
    p.kr01[0] = p.kr02[0] = 0;
    p.ikr[0].fill(0);
    for (int j = 0; j < 3; ++j)
        for (int l = 0; l < 6; ++l) {
            p.irl1[j][l] = p.kr07[0];
            p.irl2[j][l] = p.kr08[0];
        }
    return p;
}

// A problem with every kind of hand-off data: row types -1..2, coupling row
// counts that grow and shrink from subproblem to subproblem, 0-Z entries
// with attribute words, unsorted increments with repeated codes, resources
// and KCODE of both kinds.  The rows are "<=" rows (every nonzero type is
// one) with nonnegative data, so most problems reach the solve.
Problem handoff_problem(Draw& d, int seed) {
    Problem p;
    p.nsub = static_cast<int16_t>(d(1, 4));
    const int ncres = d(0, 3);
    p.nlevel = static_cast<int16_t>(d(-1, 3));
    const int16_t kcodes[] = {100, 200, 300, 500, 501, 600}, types[] = {-1, 1, 1, 2};
    std::vector<int16_t> nrows;
    for (int k = 1; k <= p.nsub; ++k) nrows.push_back(static_cast<int16_t>(d(3, 7)));
    const int fewest = *std::min_element(nrows.begin(), nrows.end());
    int16_t rmax = 2;
    for (int k = 1; k <= p.nsub; ++k) {
        const int16_t nrow = nrows[k - 1], ncol = static_cast<int16_t>(d(3, 8));
        const auto ncrow = static_cast<int16_t>(d(2, std::min(fewest, 5)));
        rmax = std::max(rmax, ncrow);
        Sub s = Sub::sized(nrow, ncol, static_cast<int16_t>(d(0, ncol - 2)), ncrow, ncres);
        s.kcode = kcodes[d(0, 5)];
        for (int i = 1; i < nrow; ++i) {
            if (i > 1) s.A(i, 1) = d.quarter(0.5, 10.0);
            for (int c = 2; c < ncol; ++c) s.A(i, c) = d(0, 2) == 0 ? 0.0 : d.quarter(0.25, 6.0);
            s.A(i, d(2, ncol - 1)) = d.quarter(0.25, 6.0);
        }
        for (int c = 2; c < ncol; ++c) {  // every variable bounded by a row
            bool bounded = false;
            for (int i = 2; i < nrow; ++i) bounded = bounded || s.A(i, c) > 0.0;
            if (!bounded) s.A(d(2, nrow - 1), c) = d.quarter(0.25, 6.0);
        }
        for (int i = 2; i < nrow; ++i) s.type[i - 1] = types[d(0, 3)];
        s.type[nrow - 1] = 0;  // the weight row
        s.A(nrow, 1) = s.A(nrow, ncol) = 1.0;
        if (d(0, 3) == 0) s.A(3, ncol) = -1.0;
        for (int c = 2; c <= ncol; ++c) s.C(1, c) = s.A(1, c);
        for (int i = 2; i < ncrow; ++i) {
            for (int c = 2; c < ncol; ++c) s.C(i, c) = d(0, 2) == 0 ? 0.0 : d.quarter(0.25, 4.0);
            s.C(i, d(2, ncol - 1)) = d.quarter(0.25, 4.0);
        }
        if (d(0, 1) == 0)
            for (int c = 1; c <= ncol; ++c) s.C(ncrow, c) = 100.0 * k + c;  // a full last row
        for (int c = 2; c <= s.nzo + 1; ++c) {
            s.iza[c - 1] = {static_cast<int16_t>(d(-3, 30)), static_cast<int16_t>(d(-3, 3)),
                            static_cast<int16_t>(d(0, 9)), static_cast<int16_t>(d(0, 4))};
            for (int l = 0; l < 6; ++l) {
                s.zovd[c - 1][l] = d.quarter(-2.0, 20.0);
                s.zovr[c - 1][l] = static_cast<float>(d.quarter(0.0, 6.0));
            }
        }
        for (int l = 0; l <= std::max<int>(p.nlevel, 0); ++l)
            for (int n = d(0, 4); n > 0; --n) {
                const int kind = d(0, 2);
                const auto col = static_cast<int16_t>(kind == 0 ? 0 : kind == 1 ? d(1, ncol - 1) : 5000 + d(1, std::max<int>(1, s.nzo)));
                s.inc[l].push_back({col, static_cast<int16_t>(-d(0, nrow - 1)), d.quarter(-3.0, 3.0)});
            }
        for (int j = 0; j < ncres; ++j) {
            for (int q = 0; q < 4; ++q) s.rrk[q][j] = static_cast<float>(d.quarter(0.0, 50.0));
            for (int q = 0; q < 6; ++q) s.irk[q][j] = static_cast<int16_t>(d(-5, 500));
            for (int l = 0; l < 6; ++l) {
                s.rrl1[j][l] = static_cast<float>(d.quarter(0.0, 30.0));
                s.rrl2[j][l] = static_cast<float>(d.quarter(-30.0, 0.0));
            }
        }
        p.subs.push_back(std::move(s));
    }
    p.ncres = static_cast<int16_t>(ncres);
    p.fill_passthrough(seed);
    for (int i = 1; i <= rmax; ++i) {
        p.itypcr.push_back(i == 1 || i == rmax ? 0 : types[d(0, 3)]);
        p.crval.push_back(i == 1 || i == rmax ? 0.0 : d.quarter(1.0, 20.0));
    }
    return p;
}

// Input the entry refuses or cannot store: every limit of a call, calls out
// of order, reruns it cannot make, a data directory it cannot use.
void stop_runs(const Build& b, std::vector<Run>& out) {
    const std::string fam = "decomp-stops";
    std::mt19937 g(707);
    const Problem base = [&] {
        Problem p = test::to_host(test::random_problem_upto(g, 2), 7);
        p.nlevel = 1;
        return p;
    }();
    using Change = std::function<void(Problem&)>;
    const std::pair<const char*, Change> runs[] = {
        {"nsub-61", [](Problem& p) { p.nsub = 61; }},
        {"ncres-61", [](Problem& p) { p.ncres = 61; }},
        {"nlevel-6", [](Problem& p) { p.nlevel = 6; }},
        {"nrow-0", [](Problem& p) { p.subs[0].nrow = 0; }},
        {"ncol-0", [](Problem& p) { p.subs[1].ncol = 0; }},
        {"ncrow-1", [](Problem& p) { p.subs[0].ncrow = 1; }},
        {"ncrow-401",
         [](Problem& p) {
             p.subs[0].cpl.resize(401u * static_cast<size_t>(p.subs[0].ncol));
             p.subs[0].ncrow = 401;
         }},
        {"ncrow-above-nrow",
         [](Problem& p) {
             Sub& s = p.subs[1];
             s.cpl.resize(static_cast<size_t>(s.nrow + 1) * static_cast<size_t>(s.ncol));
             s.ncrow = static_cast<int16_t>(s.nrow + 1);
         }},
        {"nzo-above-ncol", [](Problem& p) { p.subs[0].nzo = static_cast<int16_t>(p.subs[0].ncol - 1); }},
        {"nzo-860", [](Problem& p) { p.subs[1].nzo = 860; }},
        {"ninc-2001", [](Problem& p) { p.subs[0].inc[1].assign(2001, Inc{1, 0, 0.25}); }},
        {"zero-row",
         [](Problem& p) {
             Sub& s = p.subs[1];
             for (int c = 1; c <= s.ncol; ++c) s.A(2, c) = 0.0;
         }},
    };
    for (const auto& [name, change] : runs) {
        Problem p = base;
        change(p);
        out.push_back(solve(b, fam, name, p));
    }
    const std::string so = b.decomp_so;
    auto calls = [&](const char* name, std::function<void(Host&, const std::string&)> body) {
        out.push_back({fam, name, [so, base, body](const std::string& dir) {
                           Host h(so);
                           body(h, dir);
                           record(dir, h, base);
                       }});
    };
    calls("kprob-out-of-order", [base](Host& h, const std::string&) {
        h.set_common(base);
        h.call_sub(base, 2, 0);  // before any first call
        h.call_sub(base, 1, 0);
        h.set_sub(base.subs[1]);  // the completing call's number while 2 is due
        h.KPROB = 3;
        h.call();
        h.call_sub(base, 2, 0);
    });
    calls("incomplete-run", [base](Host& h, const std::string&) {
        h.set_common(base);
        h.call_sub(base, 1, 0);
    });
    calls("rerun-without-run", [base](Host& h, const std::string&) { h.rerun(base); });
    calls("rerun-ninc-2001", [base](Host& h, const std::string&) {
        h.run(base);
        Problem r = base;
        r.subs[0].inc[0].assign(2001, Inc{1, 0, 1.0});
        h.rerun(r);
    });
    calls("no-data-directory", [base](Host& h, const std::string& dir) {
        setenv("KAV_DATA_DIR", (dir + "/missing").c_str(), 1);
        h.run(base);
    });
    for (const char* f : {"KAV.PNT", "PAR2.DAT", "TAB20.DAT", "PAR5.DAT"})
        calls((std::string("unwritable-") + f).c_str(), [base, f](Host& h, const std::string& dir) {
            std::filesystem::create_directory(dir + "/" + f);
            h.run(base);
        });
}

// The library's run in lib/, then kavmpi with 2 NSUB + 1 processes on the
// input set made from its hand-off files in mpi/.
Run mpi_run(const Build& b, std::string name, Problem p, std::string family = "kavmpi") {
    std::fill(p.kr16.begin(), p.kr16.end(), 0);  // every subproblem's search starts at 0
    auto body = [b, p](const std::string& dir) {
        namespace fs = std::filesystem;
        const std::string lib = dir + "/lib", mpi = dir + "/mpi";
        fs::create_directories(lib);
        fs::create_directories(mpi);
        setenv("KAV_DATA_DIR", lib.c_str(), 1);
        {
            Host h(b.decomp_so);
            h.run(p);
            record(lib, h, p);
        }
        for (const auto& e : fs::directory_iterator(lib))
            if (e.path().filename() != RESULTS_FILE) fs::copy_file(e.path(), mpi / e.path().filename());
        Record r(mpi);
        const auto q = [](const std::string& s) { return "'" + s + "'"; };
        r.text("input_set_writer exit " + std::to_string(shell(q(b.input_set_writer) + " " + q(mpi))));
        // Only the flag word of PAR5.DAT stays, so the results read back are
        // the ones kavmpi writes.
        std::error_code ec;
        fs::resize_file(mpi + "/PAR5.DAT", 2, ec);
        setenv("KAV_DATA_DIR", mpi.c_str(), 1);
        const int procs = 2 * p.nsub + 1;
        r.text("mpiexec exit " +
               std::to_string(shell("timeout -k 5 120 mpiexec -n " + std::to_string(procs) + " " + q(b.kavmpi))));
    };
    return {std::move(family), std::move(name), body, 2, 300};
}

}  // namespace

void kavmpi_runs(const Build& b, std::vector<Run>& out) {
    out.push_back(mpi_run(b, "sample", sample(2.25)));
    {
        Problem p = sample(2.25);
        Draw d(11);
        add_resources(p, 1, d, 1);
        add_levels(p, 2, d);
        out.push_back(mpi_run(b, "sample-resource-levels", p));
    }
    std::mt19937 g(606);
    for (int i = 0; i < 5; ++i)
        out.push_back(mpi_run(b, "continuous-" + std::to_string(i),
                              test::to_host(test::without_zo(test::random_problem_upto(g, 4)), i)));
    for (int i = 0; i < 5; ++i) {
        Problem p = test::to_host(test::without_zo(test::random_problem_upto(g, 4)), 10 + i);
        Draw d(6060 + i);
        add_levels(p, d(1, 2), d);
        out.push_back(mpi_run(b, "levels-" + std::to_string(i), p));
    }
    // 0-Z variables in no row: the first continuous solution is integral.
    for (int i = 0; i < 5; ++i) {
        PlainProblem pp = test::random_problem_upto(g, 4);
        if (i % 3 == 2) pp.kcode = 100;
        for (size_t k = 0; k < pp.subs.size(); ++k)
            for (int v = 0; v < pp.subs[k].nz; ++v) {
                for (auto& row : pp.subs[k].a) row[v] = 0.0;
                for (auto& row : pp.cpl) row[k][v] = 0.0;
            }
        out.push_back(mpi_run(b, "integral-root-" + std::to_string(i), test::to_host(pp, 20 + i)));
    }
    for (int i = 0; i < 10; ++i) {
        PlainProblem pp = test::random_problem_upto(g, 4);
        if (i % 2 == 1) pp.kcode = 100;
        if (pp.subs[0].nz == 0) pp.subs[0].nz = 1;
        out.push_back(mpi_run(b, std::string(i % 2 ? "mixed100-" : "mixed501-") + std::to_string(i / 2),
                              test::to_host(pp, 30 + i)));
    }
    // Ties in the pivot choices and the two sides of branch points (seeds on
    // which the dual and the primal pivot choice decide, and two more); a
    // subproblem whose solve takes more pivots than the program's limit; the
    // proposal's tail with a capacity just below the time (accepted) and a
    // closing capacity just below the chain's time (accepted).
    for (const unsigned seed : {30u, 50u, 0u, 10u})
        out.push_back(mpi_run(b, "ties-" + std::to_string(seed), tied_problem(seed, 3, seed % 20 ? 100 : 501)));
    out.push_back(mpi_run(b, "long-520", long_problem(902, 1, 520)));
    out.push_back(mpi_run(b, "chain-member", chain_problem(1.99f, 100.0f)));
    out.push_back(mpi_run(b, "chain-closing", chain_problem(50.0f, 8.95f)));
}

void explore_runs(const Build& b, std::vector<Run>& out) {
    const int n = explore_count();
    for (int i = 0; i < n; ++i) {
        const auto seed = static_cast<unsigned>(i);
        out.push_back(solve(b, "explore-ties", run_name(i), tied_problem(seed, 4, i % 2 ? 100 : 501)));
        out.push_back(solve(b, "explore-tiny", run_name(i), tiny_problem(seed)));
        if (i % 10 == 0) {
            out.push_back(mpi_run(b, run_name(i / 10), tied_problem(seed, 3, i % 20 ? 100 : 501), "explore-mpi-ties"));
            Problem t = tiny_problem(seed);
            if (t.nsub <= 3) out.push_back(mpi_run(b, run_name(i / 10), t, "explore-mpi-tiny"));
        }
    }
    if (n > 0) {
        const float caps[][2] = {{1.99f, 100.0f}, {1.97f, 100.0f}, {50.0f, 8.95f}, {50.0f, 8.85f}, {1.99f, 8.95f}};
        for (int c = 0; c < 5; ++c) {
            out.push_back(solve(b, "explore-chain", run_name(c), chain_problem(caps[c][0], caps[c][1])));
            out.push_back(mpi_run(b, run_name(c), chain_problem(caps[c][0], caps[c][1]), "explore-mpi-chain"));
        }
        const int shapes[][2] = {{1, 300}, {2, 300}, {1, 520}, {2, 560}, {1, 700}};
        for (int s = 0; s < 5; ++s) {
            const auto [k, c] = shapes[s];
            out.push_back(mpi_run(b, std::to_string(s), long_problem(900u + s, k, c), "explore-mpi-long"));
        }
    }
}

void decomp_runs(const Build& b, std::vector<Run>& out) {
    explore_runs(b, out);
    out.push_back(solve(b, "decomp-sample", "rhs-2.25", sample(2.25)));
    out.push_back(solve(b, "decomp-sample", "rhs-1.5", sample(1.5)));
    {
        Problem p = sample(2.25);
        Draw d(11);
        add_resources(p, 1, d, 1);
        add_levels(p, 2, d);
        out.push_back(solve(b, "decomp-sample", "resource-levels", p));
    }

    std::mt19937 g(101);
    for (int i = 0; i < 40; ++i)
        out.push_back(solve(b, "decomp-continuous", run_name(i), test::to_host(test::without_zo(test::random_problem(g)), i)));

    g.seed(202);
    for (int i = 0; i < 50; ++i)
        out.push_back(solve(b, "decomp-mixed501", run_name(i), test::to_host(test::random_problem(g), i)));

    // KCODE 500 and below, three kinds: zero attribute words (100), random
    // words with resources and the tail's record items (500), a start value
    // of 0 (300).
    g.seed(303);
    for (int i = 0; i < 45; ++i) {
        PlainProblem pp = test::random_problem(g);
        const int kind = i % 3;
        pp.kcode = kind == 0 ? 100 : kind == 1 ? 500 : 300;
        Problem p = test::to_host(pp, i);
        Draw d(3000 + i);
        if (kind == 1) {
            add_resources(p, d(1, 2), d, i);
            add_zo_attributes(p, d);
        }
        if (kind == 2) std::fill(p.kr16.begin(), p.kr16.end(), 0);
        out.push_back(solve(b, "decomp-mixed500", run_name(i), p));
    }

    // Levels on continuous and mixed problems of both kinds, some with
    // common resources.
    g.seed(404);
    for (int i = 0; i < 36; ++i) {
        PlainProblem pp = test::random_problem(g);
        if (i % 3 == 0) pp = test::without_zo(pp);
        if (i % 3 == 2) pp.kcode = 100;
        Problem p = test::to_host(pp, i);
        Draw d(4000 + i);
        if (i % 4 == 1) add_resources(p, d(1, 3), d, i);
        add_levels(p, d(1, 5), d);
        out.push_back(solve(b, "decomp-levels", run_name(i), p));
    }

    // Reruns with new level-1 increments, new 0-Z values and new record
    // items; and second runs of another problem in the same library.
    g.seed(505);
    for (int i = 0; i < 24; ++i) {
        PlainProblem pp = test::random_problem(g);
        if (i % 4 == 3) pp.kcode = 100;
        Problem p = test::to_host(pp, i);
        Draw d(5000 + i);
        add_levels(p, d(1, 2), d);
        Problem again = p;
        if (i % 3 == 2) {
            again = test::to_host(test::random_problem(g), 100 + i);
            out.push_back(solve(b, "decomp-reruns", run_name(i), p, [again](Host& h) { h.run(again); }));
            continue;
        }
        again.fill_passthrough(50 + i);
        for (Sub& s : again.subs) {
            s.inc[0].clear();
            for (int n = d(1, 3); n > 0; --n)
                s.inc[0].push_back({static_cast<int16_t>(d(1, s.ncol - 2)), static_cast<int16_t>(-d(0, 1)),
                                    d.quarter(-1.0, 1.0)});
            for (int c = 2; c <= s.nzo + 1; ++c) s.zovd[c - 1][1] = d(0, 9);
        }
        out.push_back(solve(b, "decomp-reruns", run_name(i), p, [again](Host& h) { h.rerun(again); }));
    }

    // Many subproblems, up to the 60 a host may pass.
    const int many[][2] = {{12, 2}, {20, 1}, {33, 0}, {40, 0}, {40, 1}, {60, 0}};
    for (const auto& [nsub, nz] : many)
        out.push_back(solve(b, "decomp-many", std::to_string(nsub) + "x" + std::to_string(nz),
                            test::to_host(test::blocks(nsub, nz, 7u + static_cast<unsigned>(nsub)), nsub)));

    for (int i = 0; i < 30; ++i) {
        Draw d(6000 + i);
        out.push_back(solve(b, "decomp-handoff", run_name(i), handoff_problem(d, i)));
    }

    // Problems full of ties, so that the pivot choices of the simplex, the
    // master's, SELECT and the two sides of branch points meet equal
    // candidates: ten seeds, and the seeds (found with
    // scripts/compare/explore.sh) on which the dual and the primal pivot
    // choice and the dual row choice decide an output.
    for (const unsigned seed : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 14u, 15u, 17u, 18u, 31u, 56u, 58u, 114u,
                                116u, 122u, 127u, 148u, 178u, 274u})
        out.push_back(solve(b, "decomp-ties", "s" + std::to_string(seed), tied_problem(seed, 4, seed % 2 ? 100 : 501)));
    // Entries between the element and the pivot tolerance, and ">=" rows.
    for (const unsigned seed : {0u, 1u, 2u, 3u, 4u, 27u})
        out.push_back(solve(b, "decomp-tiny", "s" + std::to_string(seed), tiny_problem(seed)));
    // The proposal's tail: a chain whose member capacity is just below the
    // time (accepted) or further below (rejected), a closing capacity just
    // below the chain's time (accepted) or further below (rejected).
    const float chains[][2] = {{1.99f, 100.0f}, {1.97f, 100.0f}, {50.0f, 8.95f}, {50.0f, 8.85f}};
    for (const auto& [cap, closing] : chains) {
        char name[40];
        std::snprintf(name, sizeof name, "member-%.2f-closing-%.2f", cap, closing);
        out.push_back(solve(b, "decomp-chain", name, chain_problem(cap, closing)));
    }
    stop_runs(b, out);
}

}  // namespace kav::corpus
