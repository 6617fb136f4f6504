/*
 * Builds the trace text of a refinement check, naming the implementation before the specification
 * and ending with the shared settings.
 */
#include "cluster_mpi/machine_pair_cluster_explorer/refinement_check.h"

namespace Corvane::Cluster::MPI {

std::string RefinementCheck::description() const
{
    return "refinement check: implementation " + check_record::machine_text(implementation) + ", specification " +
           check_record::machine_text(specification) + ", " + check_record::settings_text(*this);
}

} // namespace Corvane::Cluster::MPI
