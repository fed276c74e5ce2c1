// Host limits: every violation stops the call with the banner line and its
// stop number, then the end lines, and writes nothing to the hand-off files;
// a call meant to complete a run that does not solve gives no result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <regex>

#include "core_host.hpp"
#include "datadir.hpp"
#include "entry_model.hpp"
#include "fixtures.hpp"
#include "host.hpp"

using namespace kav::test;

namespace {

bool ends_with_stop(const std::string& pnt, int number) {
    char n[4];
    std::snprintf(n, sizeof n, "%3d", number);
    return std::regex_search(pnt,
                             std::regex(std::string("\nBESM ELLAH EL RAHMAN EL RAHIM") + n + "\n\n" + time_lines_re()));
}

void first_call(Host& h, const Problem& p, const Sub& s) {
    h.set_common(p);
    h.set_sub(s);
    h.IFLAG = 0;
    h.KPROB = 1;
    h.call();
}

// "PAR5.DAT" of a run that ends without a solve: the flag word, 37.0 for
// six levels and no result values.
std::string no_result_record(int16_t flag) {
    Bytes b;
    b << flag;
    for (int l = 0; l < 6; ++l) b << 37.0;
    b << int16_t{0};
    return b.b;
}

// A first call of a one-subproblem problem changed by `edit`: it must stop
// with `number` and leave every hand-off file empty; when it is meant to
// complete the run (NSUB 1, or below), it gives no result, and PAR5.DAT
// holds the no-result record.
void expect_first_call_stop(int number, const std::function<void(Problem&, Host&)>& edit) {
    SCOPED_TRACE("stop " + std::to_string(number));
    TempDataDir dir;
    bool completes = false;
    {
        Host h;
        Problem p = small_problem(1, 2);
        h.set_common(p);
        h.set_sub(p.subs[0]);
        h.IFLAG = 0;
        h.KPROB = 1;
        edit(p, h);
        completes = h.NSUB <= 1;
        h.call();
        EXPECT_TRUE(ends_with_stop(read_file(dir.file("KAV.PNT")), number)) << read_file(dir.file("KAV.PNT"));
        for (double r : h.RESV) EXPECT_EQ(r, completes ? 37.0 : 0.0);
    }  // unloading the library closes (and flushes) whatever it left open
    for (const char* f : kHandOff)
        EXPECT_EQ(read_file(dir.file(f)), std::string(f) == "PAR5.DAT" && completes ? no_result_record(0) : "") << f;
}

}  // namespace

TEST(EntryLimits, FirstCallStopsWriteNothing) {
    expect_first_call_stop(81, [](Problem&, Host& h) { h.NSUB = 0; });
    expect_first_call_stop(81, [](Problem&, Host& h) { h.NSUB = 61; });
    expect_first_call_stop(82, [](Problem&, Host& h) { h.NCRES = 61; });
    expect_first_call_stop(82, [](Problem&, Host& h) { h.NCRES = -1; });
    expect_first_call_stop(83, [](Problem&, Host& h) { h.NLEVEL = 6; });
    expect_first_call_stop(83, [](Problem&, Host& h) { h.NLEVEL = -2; });
    expect_first_call_stop(84, [](Problem&, Host& h) { h.NROW = 2401; });
    expect_first_call_stop(84, [](Problem&, Host& h) { h.NROW = 0; });
    expect_first_call_stop(84, [](Problem&, Host& h) { h.NCOL = 0; });
    expect_first_call_stop(84, [](Problem&, Host& h) {
        h.NCOL = 2401;
        h.AMAT.resize(2400u * 2401u);
    });
    expect_first_call_stop(85, [](Problem&, Host& h) { h.NCROW = 1; });
    expect_first_call_stop(85, [](Problem&, Host& h) { h.NCROW = 401; });
    expect_first_call_stop(86, [](Problem&, Host& h) { h.NCROW = 6; });  // NROW is 5
    // The 0-Z variables are columns 2..NZO+1: with NCOL 4 at most 3 (the
    // attribute words IZA1..IZA4 hold NCOL entries).
    expect_first_call_stop(37, [](Problem&, Host& h) { h.NZO = 4; });
}

TEST(EntryLimits, EveryColumnButTheWeightAZeroOneVariable) {
    // NZO = NCOL-2 is the largest count: labels 5001.. on every column but 1
    // and the last (the weight variable); one more stops the call at once.
    TempDataDir dir;
    Problem p = small_problem(1, 2);
    Sub& s = p.subs[0];
    s = sample_sub(1, 5, 5, 4, 3, 600, 1);
    {
        Host h;
        h.run(p);
        EXPECT_TRUE(ends_with_stop(read_file(dir.file("KAV.PNT")), 37));
    }
    s = sample_sub(1, 5, 5, 3, 3, 600, 1);
    {
        Host h;
        h.run(p);
        EXPECT_EQ(read_file(dir.file("KAV.PNT")).find("RAHIM 37"), std::string::npos);
    }
    const std::string par2 = read_file(dir.file("PAR2.DAT"));
    Bytes labels;
    labels << int16_t{0} << int16_t{5001} << int16_t{5002} << int16_t{5003} << int16_t{4};
    ASSERT_GE(par2.size(), labels.b.size());
    EXPECT_EQ(par2.substr(par2.size() - labels.b.size()), labels.b);
    // Last 0-Z entry (column 4): problem, label, attribute words, 2 levels.
    const std::string par1 = read_file(dir.file("PAR1.DAT"));
    Bytes last;
    last << int16_t{1} << int16_t{5003} << s.iza[3][0] << s.iza[3][1] << s.iza[3][2] << s.iza[3][3];
    for (int l = 0; l < 2; ++l) last << s.zovd[3][l] << s.zovr[3][l];
    ASSERT_GE(par1.size(), last.b.size());
    EXPECT_EQ(par1.substr(par1.size() - last.b.size()), last.b);
}

TEST(EntryLimits, CouplingRowsBeyondAnEarlierProblemStop) {
    TempDataDir dir;
    Problem p = small_problem(3, 2);
    p.subs[1] = sample_sub(2, 10, 4, 1, 7, 100, 1);  // 7 rows: more than NROW(1) = 5
    {
        Host h;
        h.run(p);
        const std::string pnt = read_file(dir.file("KAV.PNT"));
        EXPECT_NE(pnt.find("\nBESM ELLAH EL RAHMAN EL RAHIM 86\n"), std::string::npos);
        EXPECT_EQ(h.RESV[0], 37.0);  // the run does not solve
    }
    // Only subproblem 1's records: 16 + 12 + 66 + 24 + 2*5 + 2*4 bytes.
    EXPECT_EQ(read_file(dir.file("PAR2.DAT")).size(), 136u);
    EXPECT_EQ(read_file(dir.file("PAR1.DAT")), "");
}

TEST(EntryLimits, ProblemNumberOutOfSequence) {
    TempDataDir dir;
    const Problem p = small_problem(3, 2);
    {
        Host h;
        first_call(h, p, p.subs[0]);
        h.set_sub(p.subs[2]);
        h.KPROB = 3;  // 2 is due
        h.call();
        EXPECT_TRUE(ends_with_stop(read_file(dir.file("KAV.PNT")), 88));
        h.KPROB = 0;
        h.call();
        EXPECT_TRUE(ends_with_stop(read_file(dir.file("KAV.PNT")), 88));
        h.KPROB = 5;  // above NSUB + 1
        h.call();
        EXPECT_TRUE(ends_with_stop(read_file(dir.file("KAV.PNT")), 88));
    }
    EXPECT_EQ(read_file(dir.file("PAR2.DAT")).size(), 136u);
}

TEST(EntryLimits, TooManyZeroOneVariablesInAll) {
    // NZOTOT goes to a 16-bit word of PAR1.DAT: 38 subproblems of 859 0-Z
    // variables and one of 125 make 32767, the most it holds; one more
    // variable stops the call.  861 columns: 859 0-Z variables and the weight.
    TempDataDir dir;
    Problem p;
    p.nsub = 41;
    p.ncres = 0;
    p.nlevel = 0;
    p.fill_passthrough(1);
    auto sub = [](int16_t nzo) {
        Sub s = Sub::sized(2, 861, nzo, 2, 0);
        s.kcode = 600;
        for (int k = 1; k <= 861; ++k) s.A(1, k) = s.A(2, k) = 1.0;
        return s;
    };
    {
        Host h;
        h.set_common(p);
        for (int K = 1; K <= 40; ++K) {
            h.set_sub(sub(K <= 38 ? 859 : K == 39 ? 125 : 1));
            h.KPROB = static_cast<int16_t>(K);
            h.call();
            if (K == 39) {
                EXPECT_EQ(read_file(dir.file("KAV.PNT")).find("RAHIM 87"), std::string::npos);
            }
        }
        EXPECT_TRUE(ends_with_stop(read_file(dir.file("KAV.PNT")), 87));
    }
    EXPECT_EQ(read_file(dir.file("PAR1.DAT")), "");
}

TEST(EntryLimits, RerunNeedsACompleteRunInTheLoadedLibrary) {
    TempDataDir dir;
    const Problem p = small_problem(1, 2);
    {
        Host done;
        done.run(p);
    }
    const std::string par3 = read_file(dir.file("PAR3.DAT"));
    ASSERT_NE(par3, "");
    {
        // A fresh library knows nothing of the run above (each Host loads
        // its own copy): the stop line opens a print file of its own.
        Host h;
        h.set_common(p);
        h.set_sub(p.subs[0]);
        h.IFLAG = 1;
        h.KPROB = 1;
        h.call();
        EXPECT_TRUE(ends_with_stop(read_file(dir.file("KAV.PNT")), 89));
    }
    EXPECT_EQ(read_file(dir.file("PAR3.DAT")), par3);

    // In sequence after a complete run: rerun call 2 of 1 is out of range.
    {
        Host h;
        Problem q = small_problem(2, 2);
        h.run(q);
        const std::string par3b = read_file(dir.file("PAR3.DAT"));
        h.set_sub(q.subs[1]);
        h.IFLAG = 1;
        h.KPROB = 2;  // rerun call 1 is due
        h.call();
        EXPECT_TRUE(ends_with_stop(read_file(dir.file("KAV100.PNT")), 88));
        EXPECT_EQ(read_file(dir.file("PAR3.DAT")), par3b);
    }
}

// ---- misuse of the call sequence ---------------------------------------------

namespace {

// The sample with one common resource and x1, y1 as 0-Z variables, so that
// a call reads every kind of argument (optimum 5.5).
Problem misuse_base() {
    Problem p = sample(2.25);
    p.ncres = 1;
    for (Sub& s : p.subs) {
        s.nzo = 1;
        for (auto& v : s.rrk) v.assign(1, 1.0f);
        for (auto& v : s.irk) v.assign(1, 0);
        s.rrl1.assign(1, {});
        s.rrl2.assign(1, {});
    }
    p.fill_passthrough(3);
    return p;
}

// A sequence of calls of the base problem; the last one is meant to
// complete a run (or is one that no run can take).
struct Misuse {
    std::string name;
    int16_t iflag;                                // IFLAG of every call
    std::vector<int16_t> kprobs;                  // KPROB of each call
    std::function<void(Host&)> edit;              // the last call's arguments
    int line;                                     // its stop, -code of its error line, 0: it solves
    int cleared;                                  // XRES positions of the run it belongs to, after a run
    std::function<void(Problem&)> problem = {};   // the base problem changed for every call
};

// Runs `c` on `h`, either a library just loaded (`fresh`, with the host's
// 99.0 in XRES and an earlier run's results in PAR5.DAT) or one that has
// just solved the base problem; RESV holds the host's 99.0.  The last call
// gives the results a solve wrote into PAR5.DAT, or none: 37.0 in RESV, 0.0
// where the run's XRES positions held results, the no-result record in
// PAR5.DAT, and its stop or error line in a print file that begins as
// every print file does.
void check_misuse(Host& h, const TempDataDir& dir, const Misuse& c, bool fresh) {
    SCOPED_TRACE(c.name + (fresh ? " (fresh library)" : " (after a run)"));
    Problem p = misuse_base();
    if (c.problem) c.problem(p);
    const std::vector<double> xres = h.XRES;
    h.RESV.assign(6, 99.0);
    for (size_t n = 0; n < c.kprobs.size(); ++n) {
        const int16_t k = c.kprobs[n];
        h.set_common(p);
        h.set_sub(p.subs[std::clamp<int>(k, 1, 2) - 1]);
        h.NLEVEL = p.nlevel;
        h.IFLAG = c.iflag;
        h.KPROB = k;
        if (n + 1 == c.kprobs.size() && c.edit) c.edit(h);
        h.call();
    }
    const bool no_run = fresh && c.iflag == 1;  // a rerun with nothing to rerun
    const int line = no_run ? 89 : c.line;
    const std::string par5 = read_file(dir.file("PAR5.DAT"));
    if (line == 0) {
        ASSERT_GE(par5.size(), 52u);
        for (int l = 0; l < 6; ++l) {
            double r = 0.0;
            std::memcpy(&r, par5.data() + 2 + 8 * l, sizeof r);
            EXPECT_EQ(h.RESV[l], r) << "level " << l + 1;
        }
        return;
    }
    char want[64];
    if (line > 0)
        std::snprintf(want, sizeof want, "BESM ELLAH EL RAHMAN EL RAHIM%3d\n", line);
    else
        std::snprintf(want, sizeof want, "ERROR CODE%3d\n", -line);
    const std::string pnt = read_file(dir.file("KAV.PNT")) + (fresh ? "" : read_file(dir.file("KAV100.PNT")));
    EXPECT_NE(pnt.find(want), std::string::npos) << pnt;
    EXPECT_EQ(pnt.rfind("\nBESM ELLAH EL RAHMAN EL RAHIM  1\n", 0), 0u) << "no print file of its own";
    for (int l = 0; l < 6; ++l) EXPECT_EQ(h.RESV[l], 37.0) << "level " << l + 1;
    const int cleared = fresh ? 0 : c.cleared;
    for (int j = 1; j <= 6; ++j)
        for (int l = 1; l <= 6; ++l) {
            const size_t q = static_cast<size_t>(j - 1) * LD_LEV + (l - 1);
            EXPECT_EQ(h.XRES[q], j <= cleared ? 0.0 : xres[q]) << "XRES(" << l << ", " << j << ")";
        }
    EXPECT_EQ(par5, no_result_record(c.iflag));
}

}  // namespace

TEST(EntryLimits, ACompletingCallThatDoesNotSolveGivesNoResult) {
    auto ninc = [](int l, int16_t n) { return [=](Host& h) { h.NINC[l - 1] = n; }; };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    std::vector<Misuse> cases = {
        // Every limit of the call meant to complete the run, at and beyond.
        {"NZO above NCOL - 2", 0, {1, 2}, [](Host& h) { h.NZO = 3; }, 37, 4},
        {"NZO 860", 0, {1, 2}, [](Host& h) { h.NZO = 860; }, 37, 4},
        {"NZO at NCOL - 2", 0, {1, 2}, [](Host& h) { h.NZO = 2; }, 0, 4},
        {"NCRES 60", 0, {1, 2}, {}, 0, 4,
         [](Problem& p) {
             p.ncres = 60;
             for (Sub& s : p.subs) {
                 for (auto& v : s.rrk) v.assign(60, 1.0f);
                 for (auto& v : s.irk) v.assign(60, 0);
                 s.rrl1.assign(60, {});
                 s.rrl2.assign(60, {});
             }
         }},
        {"NCROW 1", 0, {1, 2}, [](Host& h) { h.NCROW = 1; }, 85, 4},
        {"NCROW 401", 0, {1, 2}, [](Host& h) { h.NCROW = 401; }, 85, 4},
        {"NCROW above NROW", 0, {1, 2}, [](Host& h) { h.NCROW = 4; }, 86, 4},
        {"NROW 0", 0, {1, 2}, [](Host& h) { h.NROW = 0; }, 84, 4},
        {"NROW 2401", 0, {1, 2}, [](Host& h) { h.NROW = 2401; h.ITYPE.resize(2401); }, 84, 4},
        {"NCOL 0", 0, {1, 2}, [](Host& h) { h.NCOL = 0; }, 84, 2},
        {"NCOL 2401", 0, {1, 2},
         [](Host& h) {
             h.NCOL = 2401;
             h.AMAT.resize(2400u * 2401u);
             h.ACPL.resize(400u * 2401u);
         },
         84, 2},
        {"NSUB 61", 0, {1, 2}, [](Host& h) { h.NSUB = 61; }, 81, 4},
        {"NSUB 0", 0, {1, 2}, [](Host& h) { h.NSUB = 0; }, 81, 2},
        {"NCRES 61", 0, {1, 2}, [](Host& h) { h.NCRES = 61; }, 82, 4},
        {"NLEVEL 6", 0, {1, 2}, [](Host& h) { h.NLEVEL = 6; }, 83, 4},
        // A count no run of KCODE 501 and one level applies, far beyond the
        // host's increment arrays.
        {"NINC(1) 30000", 0, {1, 2}, ninc(1, 30000), 39, 4},
        {"NINC(2) 2001 with KCODE 100", 0, {1, 2}, ninc(2, 2001), 39, 4,
         [](Problem& p) {
             p.nlevel = 2;
             for (Sub& s : p.subs) s.kcode = 100;
         }},
        // With KCODE 500 and below the last level is never read.
        {"NINC(2) 30000 unread with KCODE 100", 0, {1, 2}, ninc(2, 30000), 0, 4,
         [](Problem& p) {
             p.nlevel = 1;
             for (Sub& s : p.subs) {
                 s.kcode = 100;
                 s.nzo = 0;
             }
         }},
        {"NINC(1) 2000", 0, {1, 2}, {}, 0, 4, [](Problem& p) { p.subs[1].inc[0].assign(2000, Inc{1, 0, 0.0}); }},
        {"zero rows (error 5)", 0, {1, 2},
         [](Host& h) {
             for (int k = 0; k < 4; ++k) h.AMAT[k * 2400 + 1] = h.AMAT[k * 2400 + 2] = 0.0;
         },
         -5, 4},
        {"KPROB 3 while 2 is due", 0, {1, 3}, {}, 88, 2},
        {"KPROB 0 while 2 is due", 0, {1, 0}, {}, 88, 2},
        // Calls that no run can take.
        {"KPROB 2 first", 0, {2}, {}, 88, 0},
        {"KPROB 0 first", 0, {0}, {}, 88, 0},
        {"KPROB -5 first", 0, {-5}, {}, 88, 0},
        {"KPROB 2 of 3 first", 0, {2}, [](Host& h) { h.NSUB = 3; }, 88, 0},
        // Reruns (in a fresh library: 89).
        {"a rerun", 1, {1, 2}, {}, 0, 4},
        {"a rerun with NINC(1) 2001", 1, {1, 2}, ninc(1, 2001), 41, 4},
        {"a rerun with NINC(2) 30000", 1, {1, 2}, [](Host& h) { h.NLEVEL = 1; h.NINC[1] = 30000; }, 41, 4},
        {"rerun call 3 of 2", 1, {1, 3}, {}, 88, 4},
        {"a rerun beginning with call 2", 1, {2}, {}, 88, 4},
        {"a rerun with a NaN increment", 1, {1, 2}, [nan](Host& h) { h.NINC[0] = 1; h.DINC[0] = nan; }, -88, 4},
        {"a rerun with an infinite 0-Z value", 1, {1, 2}, [inf](Host& h) { h.ZOVD[LD_ZO + 1] = -inf; }, -88, 4},
    };
    // A NaN or an infinity in each real array the call reads.
    const std::pair<const char*, std::function<void(Host&, double)>> reals[] = {
        {"CRVAL", [](Host& h, double v) { h.CRVAL[1] = v; }},
        {"AMAT", [](Host& h, double v) { h.AMAT[2400 + 1] = v; }},
        {"ACPL", [](Host& h, double v) { h.ACPL[2 * 400 + 1] = v; }},
        {"DINC", [](Host& h, double v) { h.NINC[0] = 1; h.DINC[0] = v; }},
        {"ZOVD", [](Host& h, double v) { h.ZOVD[1] = v; }},
        {"ZOVR", [](Host& h, double v) { h.ZOVR[1] = static_cast<float>(v); }},
        {"RRL1", [](Host& h, double v) { h.RRL1[0] = static_cast<float>(v); }},
        {"RRL2", [](Host& h, double v) { h.RRL2[0] = static_cast<float>(v); }},
        {"RRK1", [](Host& h, double v) { h.RRK1[0] = static_cast<float>(v); }},
        {"RRK2", [](Host& h, double v) { h.RRK2[0] = static_cast<float>(v); }},
        {"RRK3", [](Host& h, double v) { h.RRK3[0] = static_cast<float>(v); }},
        {"RRK4", [](Host& h, double v) { h.RRK4[0] = static_cast<float>(v); }},
        {"KR06", [](Host& h, double v) { h.KR06[1] = static_cast<float>(v); }},
    };
    int n = 0;
    for (const auto& [name, poke] : reals) {
        const double v = n % 3 == 0 ? nan : n % 3 == 1 ? inf : -inf;
        ++n;
        cases.push_back({std::string(name) + " " + std::to_string(v), 0, {1, 2}, [poke, v](Host& h) { poke(h, v); }, -88, 4});
    }

    NoSleep quiet;
    Bytes earlier;  // an earlier run's results in PAR5.DAT
    earlier << int16_t{0};
    for (int l = 0; l < 6; ++l) earlier << 5.5;
    earlier << int16_t{1} << 1.0;
    for (const Misuse& c : cases) {
        {
            TempDataDir dir;
            std::ofstream(dir.file("PAR5.DAT"), std::ios::binary) << earlier.b;
            Host h;
            h.XRES.assign(h.XRES.size(), 99.0);
            check_misuse(h, dir, c, true);
        }
        {
            TempDataDir dir;
            FreshState st;
            CoreHost h(*st);
            h.run(misuse_base());
            ASSERT_NEAR(h.RESV[0], 5.5, 1e-9);
            check_misuse(h, dir, c, false);
        }
    }
}
