// Rank 0's side of a deadlock-freedom or divergence-freedom check on the
// cluster (entries 6 and 7 of the plug-in table). Both do the same: which
// property is checked is fixed by the node handler factory here and by the
// action tag on the slaves.

#include "cluster_mpi/cluster_checks.h"
#include "cluster_mpi/machine_cluster_explorer/machine_cluster_explorer.h"
#include "cluster_mpi/machine_cluster_explorer/property_check.h"
#include "lts/semantic_model.h"

namespace Corvane::Cluster::MPI {

namespace {

// Sends the check to the slaves as one record, then builds rank 0's explorer from the same
// arguments, so that all ranks work with matching settings. The returned explorer has not been
// run; starting the exploration is left to the caller.
std::unique_ptr<MachineExplorer> construct_property_checker(MachineExplorer::NodeHandlerFactory& factory,
                                                            MachinePtr const& machine, bool track_counterexamples,
                                                            std::string const& disk_cache_path,
                                                            unsigned long file_cache_bytes, SemanticModel const& model,
                                                            Counterexample::Handler& handler,
                                                            Cluster::Configuration const& configuration,
                                                            unsigned int termination_event)
{
    PropertyCheck record;
    record.machine = machine;
    check_record::set_settings(record, model, track_counterexamples, disk_cache_path, file_cache_bytes);
    // The slaves' deadlock checkers are built with this value from the record. On this rank the
    // handlers come from the factory, and the explorer is not given the event.
    record.termination_event = termination_event;
    // Must come before the explorer, because a slave reads the record before it constructs its
    // own. If this throws, nothing below runs, which matches a slave that returns on a record
    // without a machine.
    check_record::broadcast_check_record(record);
    auto explorer = std::make_unique<MachineClusterExplorer>(factory, machine, track_counterexamples, disk_cache_path,
                                                             file_cache_bytes, configuration);
    // The slaves call slave_initialise at the same point, right after constructing their
    // explorers.
    explorer->master_initialise(handler);
    return explorer;
}

} // namespace

std::unique_ptr<MachineExplorer> master_construct_deadlock_freedom_checker(
    MachineExplorer::NodeHandlerFactory& factory, MachinePtr const& machine, bool track_counterexamples,
    std::string const& disk_cache_path, unsigned long file_cache_bytes, SemanticModel const& model,
    Counterexample::Handler& handler, Cluster::Configuration const& configuration, unsigned int termination_event)
{
    return construct_property_checker(factory, machine, track_counterexamples, disk_cache_path, file_cache_bytes, model,
                                      handler, configuration, termination_event);
}

// The event is passed on here too, but RemotePropertyCheckNodeHandlerFactory hands it to a
// DeadlockNodeChecker only, so the slaves' divergence checkers do not receive it.
std::unique_ptr<MachineExplorer> master_construct_divergence_freedom_checker(
    MachineExplorer::NodeHandlerFactory& factory, MachinePtr const& machine, bool track_counterexamples,
    std::string const& disk_cache_path, unsigned long file_cache_bytes, SemanticModel const& model,
    Counterexample::Handler& handler, Cluster::Configuration const& configuration, unsigned int termination_event)
{
    return construct_property_checker(factory, machine, track_counterexamples, disk_cache_path, file_cache_bytes, model,
                                      handler, configuration, termination_event);
}

} // namespace Corvane::Cluster::MPI
