#include "cluster_mpi/world.h"

#include <mpi.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace Corvane::Cluster::MPI {

namespace {

std::string exception_text(std::exception_ptr const& exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (std::exception const& error) {
        return error.what();
    } catch (...) {
        return "an exception of unknown type";
    }
}

// The launcher passes a rank's standard error on through a pipe, and once the
// job is aborted it may stop reading it: wait until it has taken what is
// there (at most a second). Standard error that is no pipe has nothing pending.
void wait_until_error_output_taken()
{
    for (int waited = 0; waited < 1000; ++waited) {
        int pending = 0;
        if (ioctl(STDERR_FILENO, FIONREAD, &pending) != 0 || pending <= 0)
            return;
        usleep(1000);
    }
}

} // namespace

MPIError::MPIError(char const* function, int code)
    : Exception(std::string(function) + ": " + mpi_error_text(code)), code_(code)
{}

std::string mpi_error_text(int code)
{
    char text[MPI_MAX_ERROR_STRING] = {};
    int length = 0;
    if (MPI_Error_string(code, text, &length) != MPI_SUCCESS)
        return "MPI error code " + std::to_string(code);
    return std::string(text, static_cast<std::size_t>(length));
}

void check_mpi(int code, char const* function)
{
    if (code != MPI_SUCCESS)
        throw MPIError(function, code);
}

int world_rank()
{
    int rank = 0;
    check_mpi(MPI_Comm_rank(MPI_COMM_WORLD, &rank), "MPI_Comm_rank");
    return rank;
}

int world_size()
{
    int size = 0;
    check_mpi(MPI_Comm_size(MPI_COMM_WORLD, &size), "MPI_Comm_size");
    return size;
}

bool mpi_running()
{
    int initialised = 0;
    int finalised = 0;
    MPI_Initialized(&initialised);
    MPI_Finalized(&finalised);
    return initialised != 0 && finalised == 0;
}

namespace {

// Set by the node configuration; empty until then.
std::vector<bool> host_members;

} // namespace

void record_ranks_on_this_host(MPI_Comm host)
{
    int const rank = world_rank();
    std::vector<bool> on_host(static_cast<std::size_t>(world_size()), false);
    on_host[static_cast<std::size_t>(rank)] = true;
    MPI_Group host_group = MPI_GROUP_NULL;
    MPI_Group world_group = MPI_GROUP_NULL;
    int processes = 0;
    int code = MPI_Comm_size(host, &processes);
    if (code == MPI_SUCCESS)
        code = MPI_Comm_group(host, &host_group);
    if (code == MPI_SUCCESS)
        code = MPI_Comm_group(MPI_COMM_WORLD, &world_group);
    std::vector<int> host_ranks(static_cast<std::size_t>(std::max(processes, 0)));
    std::vector<int> world_ranks(host_ranks.size(), MPI_UNDEFINED);
    for (std::size_t i = 0; i < host_ranks.size(); ++i)
        host_ranks[i] = static_cast<int>(i);
    if (code == MPI_SUCCESS)
        code = MPI_Group_translate_ranks(host_group, processes, host_ranks.data(), world_group, world_ranks.data());
    if (host_group != MPI_GROUP_NULL)
        MPI_Group_free(&host_group);
    if (world_group != MPI_GROUP_NULL)
        MPI_Group_free(&world_group);
    // Without the members, no other rank counts as on this host: its blocks
    // then take the way of other hosts', which suits every rank.
    if (code == MPI_SUCCESS) {
        for (int member : world_ranks)
            if (member >= 0 && static_cast<std::size_t>(member) < on_host.size())
                on_host[static_cast<std::size_t>(member)] = true;
    }
    host_members = std::move(on_host);
}

std::vector<bool> ranks_on_this_host()
{
    std::size_t const size = static_cast<std::size_t>(world_size());
    if (host_members.size() == size)
        return host_members;
    std::vector<bool> on_host(size, false);
    on_host[static_cast<std::size_t>(world_rank())] = true;
    return on_host;
}

namespace {

constexpr std::chrono::microseconds first_pause(16);
constexpr std::chrono::microseconds longest_pause(500);
// How long a wait only yields the core between its passes before it sleeps.
constexpr std::chrono::microseconds yielding_time(50);

// Calls `done` until it returns true, with the pauses of a PollingPause.
template <typename Done>
void poll_until(Done const& done)
{
    PollingPause pause;
    while (!done())
        pause.pause();
}

} // namespace

PollingPause::PollingPause() : next_sleep_(first_pause)
{}

void PollingPause::pause()
{
    auto const now = std::chrono::steady_clock::now();
    if (!started_) {
        started_ = true;
        start_ = now;
    }
    if (now - start_ < yielding_time) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(next_sleep_);
    next_sleep_ = std::min(next_sleep_ * 2, longest_pause);
}

void wait_for_request(MPI_Request& request, char const* function, MPI_Status* status)
{
    poll_until([&] {
        int done = 0;
        int const code = MPI_Test(&request, &done, status == nullptr ? MPI_STATUS_IGNORE : status);
        if (code != MPI_SUCCESS)
            throw MPIError(function, code);
        return done != 0;
    });
}

void probe_for_message(int source, int tag, MPI_Comm communicator, MPI_Status& status)
{
    poll_until([&] {
        int found = 0;
        check_mpi(MPI_Iprobe(source, tag, communicator, &found, &status), "MPI_Iprobe");
        return found != 0;
    });
}

Communicator::Communicator()
{
    check_mpi(MPI_Comm_dup(MPI_COMM_WORLD, &communicator_), "MPI_Comm_dup");
}

// After MPI_Finalize (a communicator left over at process exit) there is nothing to free.
Communicator::~Communicator()
{
    if (communicator_ != MPI_COMM_NULL && mpi_running())
        MPI_Comm_free(&communicator_);
}

void abort_job(std::exception_ptr const& exception)
{
    int rank = -1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    // One write, so that the launcher passes the line on whole.
    std::string const line = "Rank " + std::to_string(rank) + ": " + exception_text(exception) + "\n";
    ssize_t const written = write(STDERR_FILENO, line.data(), line.size());
    (void)written;
    wait_until_error_output_taken();
    MPI_Abort(MPI_COMM_WORLD, 1);
    std::_Exit(1);
}

} // namespace Corvane::Cluster::MPI
