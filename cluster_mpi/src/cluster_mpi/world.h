#pragma once

// The MPI world as every unit of the plug-in sees it: this process's rank, the
// number of processes, whether MPI is running, the error that a failed MPI call
// raises, and the end of the whole job when one rank can no longer keep in step
// with the others.
//
// Every MPI call of the plug-in is made by the thread that started MPI.

#include <exception>
#include <string>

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

// Ends the job after an exception that left this rank out of step with the
// others: writes "Rank N: " and the exception's text to standard error and
// aborts every process of the job through MPI_Abort with status 1.
[[noreturn]] void abort_job(std::exception_ptr const& exception);

} // namespace Corvane::Cluster::MPI
