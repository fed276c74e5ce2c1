// A rank that starts MPI and then waits without end, receiving nothing: the
// kavmpi tests run it as rank 1 in place of a worker that hangs, and kill it.
#include <mpi.h>
#include <unistd.h>

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    for (;;) ::pause();
}
