#pragma once

// The MPI world as every unit of the plug-in sees it: this process's rank, the
// number of processes, whether MPI is running, the error that a failed MPI call
// raises, and the end of the whole job when one rank can no longer keep in step
// with the others.
//
// Every MPI call of the plug-in is made by the thread that started MPI.

#include <mpi.h>

#include <chrono>
#include <exception>
#include <string>
#include <vector>

#include "runtime/exception.h"

namespace Corvane::Cluster::MPI {

// A failed MPI call: the function's name and the MPI library's text for the code.
class MPIError : public Exception {
public:
    MPIError(char const* function, int code);

    int code() const { return code_; }

private:
    int code_;
};

// The MPI library's text for an error code.
std::string mpi_error_text(int code);
// Throws MPIError unless the code is MPI_SUCCESS.
void check_mpi(int code, char const* function);

// This process's rank in the world communicator.
int world_rank();
// The number of processes in the world communicator.
int world_size();
// Whether MPI has been initialised and not yet finalised.
bool mpi_running();

// Records, from the communicator of this process's host, which world ranks
// run on this host; the node configuration calls it once with the host
// communicator it makes. Local calls only: when one fails, no other rank
// counts as on this host.
void record_ranks_on_this_host(MPI_Comm host);
// For every world rank, whether it runs on this process's host as last
// recorded (this process's own rank included); before any record, only this
// process's rank.
std::vector<bool> ranks_on_this_host();

// The pause between the passes of one wait that polls MPI. MPI's own waits
// (and its blocking collectives) poll without a break, which takes a core from
// the workers of every rank on the host while a rank waits for the others. A
// message the wait is for usually arrives within microseconds once its sender
// gets there, and each pass of every rank of a ply's end waits for the others'
// passes: a pause of half a millisecond at each would add up over the steps of
// a collective and the plies of a search. So for its first 50 microseconds a
// wait only yields the core between passes (a worker that is ready takes it),
// and then sleeps, asking first for 16 microseconds and then twice as long at
// each pass, up to half a millisecond (the kernel's timer slack makes the
// shortest sleeps last longer). One object serves one wait.
class PollingPause {
public:
    PollingPause();
    void pause();

private:
    bool started_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::microseconds next_sleep_;
};

// Waits for a request, as of a non-blocking collective, to complete: tests it
// at once and then after each pause of a PollingPause. The completed request's
// status goes to `status` when given. A failed test raises MPIError naming
// `function`, the call that started the request.
void wait_for_request(MPI_Request& request, char const* function, MPI_Status* status = nullptr);
// MPI_Probe's wait, polled in the same way: returns once a message from
// `source` with `tag` (either may be a wildcard) can be received, its envelope
// in `status`.
void probe_for_message(int source, int tag, MPI_Comm communicator, MPI_Status& status);

// A duplicate of the world communicator, so that the messages of one part of
// a check can never meet those of another part or of another check: a message
// sent late (a cancel notice that its receiver no longer waits for) stays in
// the communicator it was sent in. Made and freed by every rank at the same
// point (both are collective), on the thread that started MPI.
class Communicator {
public:
    // Duplicates the world communicator.
    Communicator();
    ~Communicator();
    Communicator(Communicator const&) = delete;
    Communicator& operator=(Communicator const&) = delete;

    MPI_Comm get() const { return communicator_; }

private:
    MPI_Comm communicator_ = MPI_COMM_NULL;
};

// Ends the job after an exception that left this rank out of step with the
// others: writes "Rank N: " and the exception's text to standard error and
// aborts every process of the job through MPI_Abort with status 1.
[[noreturn]] void abort_job(std::exception_ptr const& exception);

} // namespace Corvane::Cluster::MPI
