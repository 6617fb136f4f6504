// A slave's side of a refinement check on the cluster (the handler of tag 1).

#include "cluster_mpi/cluster_checks.h"
#include "cluster_mpi/machine_pair_cluster_explorer/machine_pair_cluster_explorer.h"
#include "cluster_mpi/machine_pair_cluster_explorer/refinement_check.h"
#include "cluster_mpi/machine_pair_cluster_explorer/remote_refinement_node_pair_handler_factory.h"
#include "lts/semantic_model.h"
#include "runtime/cancellation.h"
#include "runtime/task.h"

namespace Corvane::Cluster::MPI {

// Rebuilds the check from rank 0's record, explores, then serves path requests. The factory is
// declared before the explorer so that it is destroyed after it.
void handle_cluster_refinement_check_slave(Cluster::Configuration const& configuration)
{
    AutoFinishingTask task(new Task("Checking refinement", nullptr, false));
    Canceller canceller;
    RefinementCheck record;
    check_record::receive_check_record(record);
    check_record::strike_handler_faults();
    // An empty record: rank 0 could not send the check, and stops here too.
    if (!record.specification)
        return;
    SemanticModel const& model = SemanticModel::from_kind(static_cast<SemanticModel::Kind>(record.model_kind));
    // The factory and the explorer both take the specification first.
    RemoteRefinementNodePairHandlerFactory factory(record.specification, record.implementation, model, &canceller);
    MachinePairClusterExplorer explorer(factory, record.specification, record.implementation,
                                        record.track_counterexamples, record.disk_cache_path, record.file_cache_bytes,
                                        configuration);
    // Closes the circle between the two objects: the explorer was built with the factory, and the
    // factory's checkers report to the explorer. create_node_pair_handler asserts that this has
    // been done.
    factory.set_counterexample_handler(explorer);
    explorer.slave_initialise();
    explorer.run(task.task(), &canceller);
    // Paths are rebuilt from keys spread over the ranks, so this one keeps its explorer alive and
    // answers until the call returns.
    explorer.slave_process_reconstruction_requests(&canceller);
}

} // namespace Corvane::Cluster::MPI
