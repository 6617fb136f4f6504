// Rank 0's side of a refinement check on the cluster (entry 5 of the plug-in table).

#include "cluster_mpi/cluster_checks.h"
#include "cluster_mpi/machine_pair_cluster_explorer/machine_pair_cluster_explorer.h"
#include "cluster_mpi/machine_pair_cluster_explorer/refinement_check.h"
#include "lts/semantic_model.h"

namespace Corvane::Cluster::MPI {

// Broadcasts the check before building rank 0's explorer, the order in which the slaves receive
// the record and build theirs. The explorer is returned initialised but not yet run.
std::unique_ptr<MachinePairExplorer> master_construct_cluster_refinement_checker(
    MachinePairExplorer::NodePairHandlerFactory& factory, MachinePtr const& specification,
    MachinePtr const& implementation, bool track_counterexamples, std::string const& disk_cache_path,
    unsigned long file_cache_bytes, SemanticModel const& model, Counterexample::Handler& handler,
    Cluster::Configuration const& configuration)
{
    RefinementCheck record;
    // Both machines have the same type, so a swap would still compile. The record names the
    // implementation first, while the explorer's constructor takes the specification first.
    record.implementation = implementation;
    record.specification = specification;
    check_record::set_settings(record, model, track_counterexamples, disk_cache_path, file_cache_bytes);
    check_record::broadcast_check_record(record);
    auto explorer =
        std::make_unique<MachinePairClusterExplorer>(factory, specification, implementation, track_counterexamples,
                                                     disk_cache_path, file_cache_bytes, configuration);
    // Counterpart of the slave_initialise call that each slave makes once its explorer exists.
    explorer->master_initialise(handler);
    return explorer;
}

} // namespace Corvane::Cluster::MPI
