// Rank 0's side of a deadlock-freedom or divergence-freedom check on the
// cluster (entries 6 and 7 of the plug-in table). Both do the same: which
// property is checked is fixed by the node handler factory here and by the
// action tag on the slaves.

#include "cluster_mpi/cluster_checks.h"
#include "cluster_mpi/machine_cluster_explorer/property_check.h"
#include "lts/semantic_model.h"

namespace Corvane::Cluster::MPI {

namespace {

[[noreturn]] void send_property_check(MachinePtr const& machine, bool track_counterexamples,
                                      std::string const& disk_cache_path, unsigned long file_cache_bytes,
                                      SemanticModel const& model)
{
    PropertyCheck record;
    record.machine = machine;
    check_record::set_settings(record, model, track_counterexamples, disk_cache_path, file_cache_bytes);
    check_record::broadcast_check_record(record);
    throw ChecksUnavailableError();
}

} // namespace

std::unique_ptr<MachineExplorer> master_construct_deadlock_freedom_checker(
    MachineExplorer::NodeHandlerFactory&, MachinePtr const& machine, bool track_counterexamples,
    std::string const& disk_cache_path, unsigned long file_cache_bytes, SemanticModel const& model,
    Counterexample::Handler&, Cluster::Configuration const&)
{
    send_property_check(machine, track_counterexamples, disk_cache_path, file_cache_bytes, model);
}

std::unique_ptr<MachineExplorer> master_construct_divergence_freedom_checker(
    MachineExplorer::NodeHandlerFactory&, MachinePtr const& machine, bool track_counterexamples,
    std::string const& disk_cache_path, unsigned long file_cache_bytes, SemanticModel const& model,
    Counterexample::Handler&, Cluster::Configuration const&)
{
    send_property_check(machine, track_counterexamples, disk_cache_path, file_cache_bytes, model);
}

} // namespace Corvane::Cluster::MPI
