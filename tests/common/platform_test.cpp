// Platform layer: data directory mapping, file unit semantics, time, sleep and
// floating-point control.
#include "platform.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "child.hpp"
#include "datadir.hpp"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {

using kav::BinUnit;
using kav::IO_EOF;
using kav::IO_OK;
using kav::test::read_file;
using kav::test::TempDataDir;

// Sets or unsets KAV_DATA_DIR for one scope and restores it after.
class EnvVar {
public:
    // Saves any current value before changing the variable, so the destructor can put it back. A
    // null argument unsets the variable; an empty string sets it to empty, which the
    // default-folder test treats separately.
    explicit EnvVar(const char* value) {
        if (const char* old = std::getenv("KAV_DATA_DIR")) {
            had_ = true;
            old_ = old;
        }
        if (value)
            setenv("KAV_DATA_DIR", value, 1);
        else
            unsetenv("KAV_DATA_DIR");
    }
    // Restores the state seen at construction, so one test's data directory never leaks into the
    // next.
    ~EnvVar() {
        if (had_)
            setenv("KAV_DATA_DIR", old_.c_str(), 1);
        else
            unsetenv("KAV_DATA_DIR");
    }

private:
    // Tells an unset variable apart from one that was set to an empty string.
    bool had_ = false;
    std::string old_;
};

// Reinterprets the file as native-order 32-bit integers. A trailing partial word is dropped: a
// 6-byte file yields one value.
std::vector<int32_t> read_ints(const std::string& path) {
    std::string bytes = read_file(path);
    std::vector<int32_t> v(bytes.size() / 4);
    std::memcpy(v.data(), bytes.data(), v.size() * 4);
    return v;
}

// Writes every value from `from` to `to` inclusive. The ASSERT inside a void helper aborts only
// the helper, not the calling test.
void write_ints(BinUnit& u, int32_t from, int32_t to) {
    for (int32_t i = from; i <= to; ++i) ASSERT_EQ(u.put(i), IO_OK);
}

// ---- data directory ---------------------------------------------------------------

TEST(DataPath, FixedFolderAndBareNamesMapIntoTheDataDirectory) {
    EnvVar env("/data/kav");
    // Bare names are simply joined onto the directory taken from KAV_DATA_DIR.
    EXPECT_EQ(kav::data_path("PAR1.DAT"), "/data/kav/PAR1.DAT");
    EXPECT_EQ(kav::data_path("C:\\KAV\\PAR1.DAT"), "/data/kav/PAR1.DAT");
    EXPECT_EQ(kav::data_path("c:\\kav\\1TAB20.DAT"), "/data/kav/1TAB20.DAT");
    // Names as the entry keeps them: blank padded to 46 characters.
    std::string padded = "C:\\KAV\\TAB0.DAT";
    // Fifteen characters padded with blanks to 46. The mapping must trim the trailing blanks
    // before joining.
    padded.resize(46, ' ');
    EXPECT_EQ(kav::data_path(padded), "/data/kav/TAB0.DAT");
    EXPECT_EQ(kav::data_path("KAV.PNT   "), "/data/kav/KAV.PNT");
}

TEST(DataPath, DefaultFolderWhenTheVariableIsUnsetOrEmpty) {
    {
        EnvVar env(nullptr);
        // With no variable, the folder falls back to ./KAV relative to the working directory.
        EXPECT_EQ(kav::data_path("C:\\KAV\\PAR5.DAT"), "./KAV/PAR5.DAT");
    }
    {
        EnvVar env("");
        EXPECT_EQ(kav::data_path("PAR5.DAT"), "./KAV/PAR5.DAT");
    }
    {
        EnvVar env("/x/y/");
        // A trailing slash in the variable is not doubled in the result.
        EXPECT_EQ(kav::data_path("PAR5.DAT"), "/x/y/PAR5.DAT");
    }
}

TEST(DataPath, NeverCreatesTheFolder) {
    TempDataDir dir;
    std::string sub = dir.path() + "/absent";
    EnvVar env(sub.c_str());
    BinUnit u;
    // The open must fail with a positive status rather than creating the missing folder.
    EXPECT_GT(u.open(kav::data_path("C:\\KAV\\PAR1.DAT")), 0);
    EXPECT_FALSE(std::filesystem::exists(sub));
}

// ---- failed opens -------------------------------------------------------------------

void expect_unit_refuses_transfers(BinUnit& u) {
    // Every transfer on a closed unit must report a positive status, not IO_OK or IO_EOF.
    int32_t v = 0;
    EXPECT_FALSE(u.is_open());
    EXPECT_GT(u.get(v), 0);
    EXPECT_GT(u.put(v), 0);
    EXPECT_GT(u.seek(0), 0);
}

TEST(BinUnitOpen, FailedOpenGivesStatusAndLaterTransfersFail) {
    TempDataDir dir;
    BinUnit u;
    // Data directory missing.
    EXPECT_GT(u.open(dir.file("missing/PAR1.DAT")), 0);
    expect_unit_refuses_transfers(u);
    // A "folder" that is a plain file.
    {
        BinUnit f;
        // Opening creates the empty file "plain". The inner scope closes it before it is used as a
        // folder below.
        ASSERT_EQ(f.open(dir.file("plain")), IO_OK);
    }
    EXPECT_GT(u.open(dir.file("plain/PAR1.DAT")), 0);
    expect_unit_refuses_transfers(u);
    // A folder is not a file.
    EXPECT_NE(u.open(dir.path()), IO_OK);
    expect_unit_refuses_transfers(u);
    // A failed open closes what the unit had open.
    ASSERT_EQ(u.open(dir.file("A.DAT")), IO_OK);
    // The earlier successful open must not survive a failed one.
    EXPECT_GT(u.open(dir.file("missing/B.DAT")), 0);
    expect_unit_refuses_transfers(u);
}

// Mode bits do not bind the superuser: the case runs as an ordinary user in
// a child process (exit status 0: the open failed and the unit refuses
// every transfer).
TEST(BinUnitOpen, ReadOnlyDirectoryRefusesNewFile) {
    namespace fs = std::filesystem;
    TempDataDir dir;
    // Lets the unprivileged child create its subdirectory inside the temporary folder.
    fs::permissions(dir.path(), fs::perms::all);
    const std::string ro = dir.file("ro");
    kav::test::ChildSetup as_user;
    as_user.unprivileged = true;
    const kav::test::ChildEnd end = kav::test::run_child(
        [&] {
            fs::create_directory(ro);
            fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
            BinUnit u;
            int32_t v = 0;
            // Each check that goes wrong adds its own bit, so status 0 means all held. A nonzero
            // status says which failed: for example, 6 means the unit stayed open (2) and the read
            // succeeded (4).
            const int failed = (u.open(ro + "/PAR1.DAT") > 0 ? 0 : 1) + (u.is_open() ? 2 : 0) +
                               (u.get(v) > 0 ? 0 : 4) + (u.put(v) > 0 ? 0 : 8) + (u.seek(0) > 0 ? 0 : 16);
            // Gives write access back so the temporary folder can be removed afterwards.
            fs::permissions(ro, fs::perms::owner_all);
            return failed;
        },
        30, as_user);
    EXPECT_TRUE(end.in_time);
    EXPECT_EQ(end.status, 0) << end.err;
}

// ---- sequential units -----------------------------------------------------------------

TEST(BinUnitSequential, OpenCreatesAndKeepsContentUntilTheFirstWrite) {
    TempDataDir dir;
    const std::string path = dir.file("PAR2.DAT");
    BinUnit u;
    ASSERT_EQ(u.open(path), IO_OK);
    EXPECT_TRUE(kav::test::file_exists(path));
    write_ints(u, 1, 5);
    u.close();

    // Reopening alone does not truncate; only a write from the start does.
    ASSERT_EQ(u.open(path), IO_OK);  // opens at the start, cuts nothing
    u.close();
    EXPECT_EQ(read_ints(path), (std::vector<int32_t>{1, 2, 3, 4, 5}));

    ASSERT_EQ(u.open(path), IO_OK);
    for (int32_t want = 1; want <= 5; ++want) {
        int32_t v = 0;
        ASSERT_EQ(u.get(v), IO_OK);
        EXPECT_EQ(v, want);
    }
    int32_t v = 0;
    // The sixth read runs past the 20 bytes written.
    EXPECT_EQ(u.get(v), IO_EOF);
}

TEST(BinUnitSequential, RewriteFromTheStartDropsTheOldTail) {
    TempDataDir dir;
    const std::string path = dir.file("PAR5.DAT");
    BinUnit u;
    ASSERT_EQ(u.open(path), IO_OK);
    write_ints(u, 1, 10);
    u.close();
    ASSERT_EQ(u.open(path), IO_OK);
    // The first write from offset 0 truncates, so the ten old values become just two.
    write_ints(u, 7, 8);
    u.close();
    EXPECT_EQ(read_ints(path), (std::vector<int32_t>{7, 8}));

    // Also after a seek back to the start on the open unit.
    ASSERT_EQ(u.open(path), IO_OK);
    write_ints(u, 1, 6);
    // A seek back to 0 on the open unit also makes the next write truncate: six values become one.
    ASSERT_EQ(u.seek(0), IO_OK);
    write_ints(u, 9, 9);
    u.close();
    EXPECT_EQ(read_ints(path), (std::vector<int32_t>{9}));
}

TEST(BinUnitSequential, WritingBehindARecordJustReadReplacesTheRest) {
    TempDataDir dir;
    const std::string path = dir.file("PAR5.DAT");
    BinUnit u;
    ASSERT_EQ(u.open(path), IO_OK);
    // A 2-byte flag followed by 100 doubles gives 802 bytes.
    ASSERT_EQ(u.put(int16_t{1}), IO_OK);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(u.put(37.0), IO_OK);
    u.close();

    // Read the flag word, append results behind it (the driver's pattern).
    ASSERT_EQ(u.open(path), IO_OK);
    int16_t flag = 0;
    ASSERT_EQ(u.get(flag), IO_OK);
    EXPECT_EQ(flag, 1);
    // tell() reports a byte offset: 2, just past the int16.
    EXPECT_EQ(u.tell(), 2);
    // Writing here drops the 800 bytes behind the flag. The file ends at 2 + 8 + 2 = 12 bytes.
    ASSERT_EQ(u.put(2.5), IO_OK);
    ASSERT_EQ(u.put(int16_t{3}), IO_OK);
    // Read back on the same unit after a seek.
    ASSERT_EQ(u.seek(2), IO_OK);
    double d = 0;
    ASSERT_EQ(u.get(d), IO_OK);
    EXPECT_EQ(d, 2.5);
    int16_t w = 0;
    ASSERT_EQ(u.get(w), IO_OK);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(u.get(w), IO_EOF);
    u.close();
    EXPECT_EQ(read_file(path).size(), 12u);
}

TEST(BinUnitSequential, ReadAfterWriteOnTheSameUnitSeesTheEnd) {
    TempDataDir dir;
    const std::string path = dir.file("X.DAT");
    BinUnit u;
    ASSERT_EQ(u.open(path), IO_OK);
    write_ints(u, 1, 3);
    int32_t v = 0;
    // After writing, the position is at the end, so a read immediately hits end of file.
    EXPECT_EQ(u.get(v), IO_EOF);  // the file ends behind what was written
    write_ints(u, 4, 4);           // and writing goes on there
    u.close();
    EXPECT_EQ(read_ints(path), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST(BinUnitSequential, ShortFileGivesEndOfFileOnTheReadThatPassesItsEnd) {
    TempDataDir dir;
    const std::string path = dir.file("1TAB0.DAT");
    BinUnit u;
    ASSERT_EQ(u.open(path), IO_OK);
    const int16_t words[3] = {4, 5, 6};
    // Three int16 words, 6 bytes in all.
    ASSERT_EQ(u.put_n(words, 3), IO_OK);
    u.close();

    ASSERT_EQ(u.open(path), IO_OK);
    int32_t v = 0;
    EXPECT_EQ(u.get(v), IO_OK);
    int32_t w = 0;
    // Only 2 of the 4 bytes remain. They are still copied into w, and the status is IO_EOF.
    EXPECT_EQ(u.get(w), IO_EOF);  // two bytes left of four
    int16_t got = 0;
    std::memcpy(&got, &w, 2);
    EXPECT_EQ(got, 6);  // the bytes that were there
    EXPECT_EQ(u.get(w), IO_EOF);
    // Blocks.
    ASSERT_EQ(u.seek(0), IO_OK);
    int16_t block[4] = {};
    EXPECT_EQ(u.get_n(block, 3), IO_OK);
    ASSERT_EQ(u.seek(0), IO_OK);
    // Four words need 8 bytes but only 6 exist.
    EXPECT_EQ(u.get_n(block, 4), IO_EOF);
    // An empty file.
    BinUnit e;
    ASSERT_EQ(e.open(dir.file("EMPTY.DAT")), IO_OK);
    // The open created the file with no content, so the first read already reports end of file.
    EXPECT_EQ(e.get(v), IO_EOF);
}

TEST(BinUnitSequential, ClosedUnitRefusesTransfers) {
    TempDataDir dir;
    BinUnit u;
    expect_unit_refuses_transfers(u);
    ASSERT_EQ(u.open(dir.file("A.DAT")), IO_OK);
    u.close();
    expect_unit_refuses_transfers(u);
}

// ---- positioned units --------------------------------------------------------------------

TEST(BinUnitPositioned, WritesAndReadsAtByteOffsetsRoundTripWithoutCutting) {
    TempDataDir dir;
    const std::string path = dir.file("TAB20.DAT");
    BinUnit u;
    // In positioned mode writes never cut the file, unlike the sequential mode tested above.
    ASSERT_EQ(u.open(path, BinUnit::Mode::positioned), IO_OK);
    // Out of order, with a gap, and a 6-byte record at an odd offset.
    ASSERT_EQ(u.seek(400), IO_OK);
    ASSERT_EQ(u.put(4.0), IO_OK);
    ASSERT_EQ(u.put(5.0), IO_OK);
    ASSERT_EQ(u.seek(0), IO_OK);
    ASSERT_EQ(u.put(1.0), IO_OK);
    const int16_t rec[3] = {2, 3, 32767};
    // The record covers bytes 13 to 18, so the following read starts at offset 19.
    ASSERT_EQ(u.seek(13), IO_OK);
    ASSERT_EQ(u.put_n(rec, 3), IO_OK);
    double d = 0;
    // Bytes 19 to 26 lie in the unwritten gap, which reads back as zero.
    ASSERT_EQ(u.get(d), IO_OK);  // read straight after a write continues there
    EXPECT_EQ(d, 0.0);
    u.close();
    // The size is 400 plus two doubles, 416 bytes. The earlier writes at lower offsets did not
    // shorten the file.
    EXPECT_EQ(read_file(path).size(), 416u);

    ASSERT_EQ(u.open(path, BinUnit::Mode::positioned), IO_OK);
    ASSERT_EQ(u.seek(408), IO_OK);
    ASSERT_EQ(u.get(d), IO_OK);
    EXPECT_EQ(d, 5.0);
    EXPECT_EQ(u.get(d), IO_EOF);
    ASSERT_EQ(u.seek(13), IO_OK);
    int16_t back[3] = {};
    ASSERT_EQ(u.get_n(back, 3), IO_OK);
    EXPECT_EQ(back[0], 2);
    EXPECT_EQ(back[1], 3);
    EXPECT_EQ(back[2], 32767);
    // Writes the word at offset 19, just after the 6-byte record, without changing the file size.
    ASSERT_EQ(u.put(int16_t{-1}), IO_OK);  // write after read overwrites in place
    ASSERT_EQ(u.seek(0), IO_OK);
    ASSERT_EQ(u.get(d), IO_OK);
    EXPECT_EQ(d, 1.0);
    ASSERT_EQ(u.seek(400), IO_OK);
    ASSERT_EQ(u.get(d), IO_OK);
    EXPECT_EQ(d, 4.0);
    ASSERT_EQ(u.seek(19), IO_OK);
    int16_t w = 0;
    ASSERT_EQ(u.get(w), IO_OK);
    EXPECT_EQ(w, -1);
    // A negative offset is refused with EINVAL instead of the positive open or transfer statuses.
    EXPECT_EQ(u.seek(-1), EINVAL);
    u.close();
    EXPECT_EQ(read_file(path).size(), 416u);
}

// ---- time, sleep, floating-point control -------------------------------------------------

TEST(TimeOfDay, EightCharactersHhMmSs) {
    const std::string t = kav::time_of_day();
    ASSERT_EQ(t.size(), 8u);
    EXPECT_EQ(t[2], ':');
    EXPECT_EQ(t[5], ':');
    for (int k : {0, 1, 3, 4, 6, 7}) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(t[k])));
    EXPECT_LT(std::stoi(t.substr(0, 2)), 24);
    EXPECT_LT(std::stoi(t.substr(3, 2)), 60);
    // The seconds field allows 60, so a leap second passes.
    EXPECT_LT(std::stoi(t.substr(6, 2)), 61);
}

// Counters filled by the replacement sleep function. Only the Sleep test reads them, and it
// expects them to start at zero.
int32_t g_slept = 0;
int g_sleeps = 0;
void record_sleep(int32_t ms) {
    g_slept += ms;
    ++g_sleeps;
}

TEST(Sleep, RealSleepWaitsAndTheSeamReplacesIt) {
    const auto t0 = std::chrono::steady_clock::now();
    kav::sleep_ms(20);
    // Confirms that the built-in implementation really waits.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(20));

    // Returns the function that was installed before. It is non-null here because a built-in sleep
    // exists.
    kav::SleepFn old = kav::set_sleep_function(&record_sleep);
    EXPECT_NE(old, nullptr);
    kav::sleep_ms(500);
    // Zero and negative durations never reach the installed function, so the call count stays at
    // 1.
    kav::sleep_ms(0);
    kav::sleep_ms(-3);
    EXPECT_EQ(g_slept, 500);
    EXPECT_EQ(g_sleeps, 1);
    // Clearing the seam returns record_sleep, and the next sleep no longer calls it.
    EXPECT_EQ(kav::set_sleep_function(nullptr), &record_sleep);
    kav::sleep_ms(1);
    EXPECT_EQ(g_sleeps, 1);
}

#if defined(__x86_64__)
TEST(FloatControl, FullPrecisionAndFlushDenormals) {
    const uint16_t saved = kav::fpu_control_word();
    // Clears the 0x300 bits first, so the check after fpu_full_precision proves that call set
    // them.
    kav::set_fpu_control_word(static_cast<uint16_t>(saved & ~0x300u));
    EXPECT_EQ(kav::fpu_control_word() & 0x300u, 0u);
    kav::fpu_full_precision();
    // Only the 0x300 bits may change; every other bit must match the saved word.
    EXPECT_EQ(kav::fpu_control_word(), static_cast<uint16_t>(saved | 0x300u));
    // Restores the caller's control word so later tests run unchanged.
    kav::set_fpu_control_word(saved);

    const unsigned csr = _mm_getcsr();
    // Clears the 0x8040 bits so the following call must set both of them itself.
    _mm_setcsr(csr & ~0x8040u);
    kav::sse_flush_denormals();
    EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
    volatile double tiny = 1e-310;  // a denormal: read as zero now
    // volatile forces the multiply to run at run time under the changed MXCSR rather than being
    // folded by the compiler.
    volatile double scaled = tiny * 1.0;
    EXPECT_EQ(scaled, 0.0);
    // Puts MXCSR back so denormals behave normally in the remaining tests.
    _mm_setcsr(csr);
}
#endif

}  // namespace
