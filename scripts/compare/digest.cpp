// The corpus digest: one line per output file of a corpus tree
// (FAMILY/RUN/...), giving family, run, the file's path in the run, its
// length and the SHA-256 of its content, the time lines of the print files
// masked (time_mask.hpp).  The repository keeps the digest of the corpus as
// the deliverables write it today, so that any change of an output byte
// shows as a changed line.
//
// Usage: digest TREE                 writes the digest of TREE to stdout
//        digest --check DIGEST TREE  compares TREE with DIGEST
// --check prints, per family, the files that differ, are missing or are new,
// then the first difference in digest order, and last a line
// "first: FAMILY RUN FILE" for scripts.  Exit status 0 when every line
// matches, 1 on a difference, 2 on a usage or read error.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "time_mask.hpp"

namespace fs = std::filesystem;

namespace {

// SHA-256 of a byte string (FIPS 180-4).
std::string sha256(const std::string& data) {
    static constexpr std::array<uint32_t, 64> K = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    std::array<uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::string m = data;
    const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
    m.push_back(static_cast<char>(0x80));
    while (m.size() % 64 != 56) m.push_back('\0');
    for (int i = 7; i >= 0; --i) m.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
    auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    for (size_t off = 0; off < m.size(); off += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(m.data() + off + 4 * i);
            w[i] = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
        }
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
            const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            k = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
    }
    char out[65];
    for (int i = 0; i < 8; ++i) std::snprintf(out + 8 * i, 9, "%08x", h[i]);
    return std::string(out, 64);
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> dirs_in(const fs::path& dir) {
    std::set<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_directory()) out.insert(e.path().filename().string());
    return out;
}

// Key "FAMILY RUN FILE" -> "LENGTH SHA256", in digest order.  A run
// without any file gets the key "FAMILY RUN (no files)", so that it shows.
using Digest = std::map<std::string, std::string>;

Digest digest_of(const fs::path& tree) {
    Digest d;
    for (const std::string& fam : dirs_in(tree))
        for (const std::string& run : dirs_in(tree / fam)) {
            const fs::path rd = tree / fam / run;
            std::set<std::string> files;
            for (const auto& e : fs::recursive_directory_iterator(rd))
                if (e.is_regular_file()) files.insert(fs::relative(e.path(), rd).string());
            if (files.empty()) d[fam + " " + run + " (no files)"] = "0 -";
            for (const std::string& f : files) {
                std::string t = read_all(rd / f);
                long masked = 0;
                if (kav::corpus::is_print_file(f)) kav::corpus::mask_time_lines(t, masked);
                d[fam + " " + run + " " + f] = std::to_string(t.size()) + " " + sha256(t);
            }
        }
    return d;
}

// Reads a digest file: "FAMILY RUN FILE LENGTH SHA256" lines, '#' comments.
bool read_digest(const char* path, Digest& d) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string fam, run, file, len, sum;
        if (!(s >> fam >> run >> file >> len >> sum)) {
            std::fprintf(stderr, "digest: bad line in %s: %s\n", path, line.c_str());
            return false;
        }
        if (file == "(no" && len == "files)") {  // "(no files)" holds a blank
            file = "(no files)";
            len = sum;
            s >> sum;
        }
        d[fam + " " + run + " " + file] = len + " " + sum;
    }
    return true;
}

std::string family_of(const std::string& key) { return key.substr(0, key.find(' ')); }

int check(const Digest& want, const Digest& got) {
    struct Count {
        long files = 0, differ = 0, missing = 0, extra = 0;
    };
    std::map<std::string, Count> fams;
    std::string first, first_why;
    auto note = [&](const std::string& key, const std::string& why) {
        if (first.empty() || key < first) first = key, first_why = why;
    };
    for (const auto& [key, val] : want) {
        Count& c = fams[family_of(key)];
        ++c.files;
        auto it = got.find(key);
        if (it == got.end()) {
            ++c.missing;
            note(key, "in the digest, not written by this build");
        } else if (it->second != val) {
            ++c.differ;
            note(key, "length and SHA-256 in the digest " + val + ", of this build " + it->second);
        }
    }
    for (const auto& [key, val] : got)
        if (!want.count(key)) {
            ++fams[family_of(key)].extra;
            note(key, "written by this build, not in the digest");
        }
    long total = 0, bad = 0;
    std::printf("%-20s %7s %9s %8s %6s\n", "family", "files", "different", "missing", "new");
    for (const auto& [fam, c] : fams) {
        std::printf("%-20s %7ld %9ld %8ld %6ld\n", fam.c_str(), c.files, c.differ, c.missing, c.extra);
        total += c.files;
        bad += c.differ + c.missing + c.extra;
    }
    if (bad == 0) {
        std::printf("all %ld files as in the digest\n", total);
        return 0;
    }
    std::printf("DIFFERENT from the digest: %ld files\nfirst difference: %s: %s\nfirst: %s\n", bad, first.c_str(),
                first_why.c_str(), first.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2) {
        const fs::path tree = argv[1];
        if (!fs::is_directory(tree)) {
            std::fprintf(stderr, "digest: no folder %s\n", argv[1]);
            return 2;
        }
        std::printf("# Output files of the corpus (scripts/compare): family, run, file, length, SHA-256.\n"
                    "# The time of day of the print files' time lines is masked as hh:mm:ss.\n"
                    "# Rewritten by: bash scripts/corpus-digest.sh --update BUILD\n");
        for (const auto& [key, val] : digest_of(tree)) std::printf("%s %s\n", key.c_str(), val.c_str());
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "--check") {
        Digest want;
        if (!read_digest(argv[2], want)) {
            std::fprintf(stderr, "digest: cannot read %s\n", argv[2]);
            return 2;
        }
        if (!fs::is_directory(argv[3])) {
            std::fprintf(stderr, "digest: no folder %s\n", argv[3]);
            return 2;
        }
        return check(want, digest_of(argv[3]));
    }
    std::fprintf(stderr, "usage: digest TREE | digest --check DIGEST TREE\n");
    return 2;
}
