/*
 * Builds the trace text of a property check: the machine, the shared settings, then the
 * termination event in decimal.
 */
#include "cluster_mpi/machine_cluster_explorer/property_check.h"

namespace Corvane::Cluster::MPI {

std::string PropertyCheck::description() const
{
    return "property check: machine " + check_record::machine_text(machine) + ", " + check_record::settings_text(*this) +
           ", termination event " + std::to_string(termination_event);
}

} // namespace Corvane::Cluster::MPI
