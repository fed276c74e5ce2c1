// The one field of the corpus outputs that is not compared: the print files
// end their calls with a line of two times of day, "    hh:mm:ss    hh:mm:ss"
// (start and end of the call).  In *.PNT files, exactly such lines (24
// characters: four blanks, a time, four blanks, a time) have both times
// replaced by "hh:mm:ss"; every other byte stays as written, in its place.
#pragma once

#include <cctype>
#include <string>

namespace kav::corpus {

// hh:mm:ss at `at`, a time of day (a leap second included).
inline bool is_time(const std::string& s, size_t at) {
    auto two = [&](size_t i, int most) {
        const char a = s[at + i], b = s[at + i + 1];
        return std::isdigit(static_cast<unsigned char>(a)) && std::isdigit(static_cast<unsigned char>(b)) &&
               (a - '0') * 10 + (b - '0') <= most;
    };
    return two(0, 23) && s[at + 2] == ':' && two(3, 59) && s[at + 5] == ':' && two(6, 60);
}

// The time line form from `at` to `end`, a line of its own.
inline bool is_time_line(const std::string& t, size_t at, size_t end) {
    return end - at == 24 && t.compare(at, 4, "    ") == 0 && t.compare(at + 12, 4, "    ") == 0 &&
           is_time(t, at + 4) && is_time(t, at + 16);
}

// Replaces both times of every time line by "hh:mm:ss"; counts the lines.
inline void mask_time_lines(std::string& t, long& count) {
    for (size_t p = 0; p < t.size();) {
        size_t e = t.find('\n', p);
        if (e == std::string::npos) e = t.size();
        if (is_time_line(t, p, e)) {
            t.replace(p + 4, 8, "hh:mm:ss");
            t.replace(p + 16, 8, "hh:mm:ss");
            ++count;
        }
        p = e + 1;
    }
}

// Whether a file of the corpus has time lines to mask (the print files).
inline bool is_print_file(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".PNT") == 0;
}

}  // namespace kav::corpus
