// A slave's side of a refinement check on the cluster (the handler of tag 1).

#include "cluster_mpi/cluster_checks.h"
#include "cluster_mpi/machine_pair_cluster_explorer/refinement_check.h"
#include "runtime/task.h"

namespace Corvane::Cluster::MPI {

void handle_cluster_refinement_check_slave(Cluster::Configuration const&)
{
    AutoFinishingTask task(new Task("Checking refinement", nullptr, false));
    RefinementCheck record;
    check_record::receive_check_record(record);
    check_record::strike_handler_faults();
    // An empty record: rank 0 could not send the check. Otherwise the check
    // would run here; rank 0 stops at this point too (ChecksUnavailableError).
}

} // namespace Corvane::Cluster::MPI
