// A slave's side of a deadlock-freedom or divergence-freedom check on the
// cluster (the handlers of tags 2 and 3).

#include "cluster_mpi/cluster_checks.h"
#include "cluster_mpi/machine_cluster_explorer/property_check.h"
#include "runtime/task.h"

namespace Corvane::Cluster::MPI {

namespace {

void receive_property_check()
{
    AutoFinishingTask task(new Task("Checking property", nullptr, false));
    PropertyCheck record;
    check_record::receive_check_record(record);
    check_record::strike_handler_faults();
    // An empty record: rank 0 could not send the check. Otherwise the check
    // would run here; rank 0 stops at this point too (ChecksUnavailableError).
}

} // namespace

void handle_cluster_deadlock_freedom_check_slave(Cluster::Configuration const&)
{
    receive_property_check();
}

void handle_cluster_divergence_freedom_check_slave(Cluster::Configuration const&)
{
    receive_property_check();
}

} // namespace Corvane::Cluster::MPI
