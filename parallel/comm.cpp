// Messages of kavmpi over MPI (16-bit and 32-bit integers, 32-bit and 64-bit
// reals as the fixed-width MPI types).
#include "comm.hpp"

#include <mpi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <time.h>

#include "platform.hpp"

namespace kav::mpi {

namespace {

// Probes of a waiting receive before it starts to sleep.
constexpr int EAGER_PROBES = 200;
// Pause between later probes: PAUSE_SHORT_NS while the wait is younger than
// LONG_WAIT_NS, then PAUSE_LONG_NS.
constexpr int64_t PAUSE_SHORT_NS = 40000;
constexpr int64_t PAUSE_LONG_NS = 1000000;
constexpr int64_t LONG_WAIT_NS = 32 * PAUSE_LONG_NS;
constexpr int64_t NS_PER_S = 1000000000;
// Pause before an abort (see abort_all).
constexpr int32_t ABORT_GRACE_MS = 200;

template <class T>
MPI_Datatype type_of();
template <>
MPI_Datatype type_of<int16_t>() { return MPI_INT16_T; }
template <>
MPI_Datatype type_of<int32_t>() { return MPI_INT32_T; }
template <>
MPI_Datatype type_of<float>() { return MPI_FLOAT; }
template <>
MPI_Datatype type_of<double>() { return MPI_DOUBLE; }

int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * NS_PER_S + t.tv_nsec;
}

// Waits until a message from `peer` with `tag` has arrived.  MPICH's own
// blocking receive polls without pause, so a rank that waits would keep its
// core busy; with more ranks than cores (the workers of a master problem
// that is not being solved wait through whole searches) those waiting ranks
// would take the cores of the ranks that compute.  Here a waiting rank
// probes a few times at once (a reply that follows within microseconds is
// taken without delay), then sleeps between probes.
//
// A pause adds up to its length (and the kernel's timer slack, about 50 us)
// to the wait.  Within a cycle the next message follows within milliseconds,
// several times per pass on each side, so the pause is short, 40 us: longer
// pauses leave a search of short passes asleep much of its time.  A wait
// that has lasted 32 ms is taken for an idle rank: it pauses 1 ms, adding
// at most 1/32 to the wait, and so takes about a hundredth of a core instead
// of about a twentieth.
void wait_for(int peer, int tag) {
    int flag = 0;
    for (int i = 0; i < EAGER_PROBES; ++i) {
        MPI_Iprobe(peer, tag, MPI_COMM_WORLD, &flag, MPI_STATUS_IGNORE);
        if (flag != 0) return;
    }
    const int64_t start = now_ns();
    int64_t pause_ns = PAUSE_SHORT_NS;
    for (;;) {
        MPI_Iprobe(peer, tag, MPI_COMM_WORLD, &flag, MPI_STATUS_IGNORE);
        if (flag != 0) return;
        const timespec ts{0, static_cast<long>(pause_ns)};
        nanosleep(&ts, nullptr);
        if (pause_ns == PAUSE_SHORT_NS && now_ns() - start >= LONG_WAIT_NS) pause_ns = PAUSE_LONG_NS;
    }
}

template <class T>
void send_t(int peer, int worker, int code, const T* p, int32_t n) {
    MPI_Send(p, n, type_of<T>(), peer, tag_of(worker, code), MPI_COMM_WORLD);
}
template <class T>
void recv_t(int peer, int worker, int code, T* p, int32_t n) {
    wait_for(peer, tag_of(worker, code));
    MPI_Recv(p, n, type_of<T>(), peer, tag_of(worker, code), MPI_COMM_WORLD, MPI_STATUS_IGNORE);
}

}  // namespace

void send(int peer, int worker, int code, const int16_t* p, int32_t n) { send_t(peer, worker, code, p, n); }
void send(int peer, int worker, int code, const int32_t* p, int32_t n) { send_t(peer, worker, code, p, n); }
void send(int peer, int worker, int code, const float* p, int32_t n) { send_t(peer, worker, code, p, n); }
void send(int peer, int worker, int code, const double* p, int32_t n) { send_t(peer, worker, code, p, n); }
void recv(int peer, int worker, int code, int16_t* p, int32_t n) { recv_t(peer, worker, code, p, n); }
void recv(int peer, int worker, int code, int32_t* p, int32_t n) { recv_t(peer, worker, code, p, n); }
void recv(int peer, int worker, int code, float* p, int32_t n) { recv_t(peer, worker, code, p, n); }
void recv(int peer, int worker, int code, double* p, int32_t n) { recv_t(peer, worker, code, p, n); }

void abort_all(int status) {
    // The process manager forwards what a rank wrote to its standard error
    // on its own time and drops what is still on the way when the run is
    // aborted: the reason for the abort gets a moment to reach the user.
    std::fflush(nullptr);
    sleep_ms(ABORT_GRACE_MS);
    MPI_Abort(MPI_COMM_WORLD, status);
    std::_Exit(status);  // MPI_Abort does not return; should it, this process ends all the same
}

}  // namespace kav::mpi
