// A slave's side of a deadlock-freedom or divergence-freedom check on the
// cluster (the handlers of tags 2 and 3).

#include "cluster_mpi/cluster_checks.h"
#include "cluster_mpi/machine_cluster_explorer/machine_cluster_explorer.h"
#include "cluster_mpi/machine_cluster_explorer/property_check.h"
#include "cluster_mpi/machine_cluster_explorer/remote_property_check_node_handler_factory.h"
#include "lts/semantic_model.h"
#include "refinement/node_checkers.h"
#include "runtime/cancellation.h"
#include "runtime/task.h"

namespace Corvane::Cluster::MPI {

namespace {

// Follows the steps of construct_property_checker on rank 0, then runs the exploration and answers
// path requests. Locals are destroyed in reverse order, so the explorer goes before the factory,
// canceller and record it was built from; keep the declarations in this order.
template <class Checker>
void check_property(Cluster::Configuration const& configuration)
{
    AutoFinishingTask task(new Task("Checking property", nullptr, false));
    Canceller canceller;
    PropertyCheck record;
    check_record::receive_check_record(record);
    check_record::strike_handler_faults();
    // An empty record: rank 0 could not send the check, and stops here too.
    if (!record.machine)
        return;
    // The model travels as a number and is turned back into this process's own model object here.
    SemanticModel const& model = SemanticModel::from_kind(static_cast<SemanticModel::Kind>(record.model_kind));
    RemotePropertyCheckNodeHandlerFactory<Checker> factory(record.machine, model, &canceller,
                                                          record.termination_event);
    MachineClusterExplorer explorer(factory, record.machine, record.track_counterexamples, record.disk_cache_path,
                                    record.file_cache_bytes, configuration);
    // The explorer's constructor needs the factory and the factory needs the explorer, so the link
    // is closed here. It must be set before a worker asks for a handler, since create_node_handler
    // asserts on it.
    factory.set_counterexample_handler(explorer);
    explorer.slave_initialise();
    explorer.run(task.task(), &canceller);
    // Rank 0 may still need keys held by this rank to rebuild a path, so the explorer has to
    // outlive the exploration itself.
    explorer.slave_process_reconstruction_requests(&canceller);
}

} // namespace

void handle_cluster_deadlock_freedom_check_slave(Cluster::Configuration const& configuration)
{
    check_property<DeadlockNodeChecker>(configuration);
}

void handle_cluster_divergence_freedom_check_slave(Cluster::Configuration const& configuration)
{
    check_property<DivergenceNodeChecker>(configuration);
}

} // namespace Corvane::Cluster::MPI
