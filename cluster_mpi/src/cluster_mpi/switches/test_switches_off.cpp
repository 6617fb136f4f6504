// The switches of the plug-in that programs load: tracing only. The test
// build links test_switches_read.cpp in place of this file.

#include "cluster_mpi/test_switches.h"

#include <cstdlib>

namespace Corvane::Cluster::MPI {

TestSwitches TestSwitches::from_environment()
{
    return trace_only(std::getenv(trace_variable));
}

} // namespace Corvane::Cluster::MPI
