// What a randomised test reached: a count per outcome (an error code, a
// stop, a status, a branch of the check), and the check that every outcome
// the test is there to reach was reached at least so often, so that a test
// whose inputs drift away from an outcome fails instead of passing idle.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace kav::test {

class Coverage {
public:
    void add(const std::string& outcome) { ++n_[outcome]; }
    int of(const std::string& outcome) const {
        const auto it = n_.find(outcome);
        return it == n_.end() ? 0 : it->second;
    }
    // Prints the counts; fails for each outcome of `floor` reached fewer
    // times than its floor.
    void expect_at_least(const std::map<std::string, int>& floor) const {
        for (const auto& [what, n] : n_) std::printf("  %-28s %6d\n", what.c_str(), n);
        for (const auto& [what, least] : floor) EXPECT_GE(of(what), least) << "cases that reached " << what;
    }

private:
    std::map<std::string, int> n_;
};

}  // namespace kav::test
