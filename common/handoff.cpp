/*
 * Implements the byte streams beneath the hand-off records. In reads from a file unit or a memory
 * image, and after its first short or failed read it zero-fills every later read. Out appends to a
 * unit or a vector and keeps the first failing status. write_record writes a whole results record
 * at RESULTS_AT and falls back to the in-memory no-result record.
 */
#include "handoff.hpp"

#include "errcodes.hpp"

namespace kav::handoff {

// ---- byte streams -----------------------------------------------------------------

void In::bytes(void* p, size_t n) {
    if (bad_) {
        std::memset(p, 0, n);
        return;
    }
    if (unit_ != nullptr) {
        if (unit_->read(p, n) != IO_OK) {
            bad_ = true;
            std::memset(p, 0, n);
        }
        return;
    }
    // Comparing with the remaining size_ - pos_ cannot wrap, since pos_ never passes size_.
    if (n > size_ - pos_) {
        bad_ = true;
        std::memset(p, 0, n);
        return;
    }
    std::memcpy(p, mem_ + pos_, n);
    pos_ += n;
}

void In::skip(size_t n) {
    if (bad_) return;
    if (unit_ != nullptr) {
        // A unit is passed by reading into this sink: n = 600 reads 256, 256, 88, stopping once a
        // read fails.
        char sink[256];
        while (n > 0 && !bad_) {
            const size_t step = n < sizeof sink ? n : sizeof sink;
            bytes(sink, step);
            n -= step;
        }
        return;
    }
    if (n > size_ - pos_) {
        bad_ = true;
        return;
    }
    pos_ += n;
}

void Out::bytes(const void* p, size_t n) {
    if (status_ != 0) return;
    if (unit_ != nullptr) {
        status_ = unit_->write(p, n);
        return;
    }
    const char* c = static_cast<const char*>(p);
    buf_->insert(buf_->end(), c, c + n);
}

void put_no_results(Out& out) {
    ResultsHead h{};
    for (double& v : h.RESV) v = err::STNONE;
    h.NVRES = 0;
    put(out, h);
}

namespace {

std::vector<char> no_result_bytes() {
    std::vector<char> b;
    Out out{b};
    put_no_results(out);
    return b;
}

}  // namespace

int write_record(BinUnit& par5, const std::vector<char>& record) {
    const int status = par5.write_end(RESULTS_AT, record.data(), record.size());
    if (status == IO_OK) return IO_OK;
    const std::vector<char> none = no_result_bytes();
    // When the failed record already was the no-result one it is not retried, so write_no_results
    // tries once.
    if (none != record) par5.write_end(RESULTS_AT, none.data(), none.size());
    return status;
}

int write_no_results(BinUnit& par5) { return write_record(par5, no_result_bytes()); }

}  // namespace kav::handoff
