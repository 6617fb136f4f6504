#pragma once

// The checks that run on the cluster: refinement (action tag 1), deadlock
// freedom (tag 2) and divergence freedom (tag 3). On rank 0 the engine calls
// the checker entries of the plug-in table (5 to 7) inside the master's
// action, after the tag has gone out; each broadcasts the check's record. On
// every other rank the handler of the tag's action receives that record.
// Then every rank builds its side of the distributed explorer
// (machine_pair_cluster_explorer, machine_cluster_explorer): rank 0 returns it
// to the engine, which runs it; every other rank runs it at once and then
// serves rank 0's path requests until rank 0's explorer is destroyed.

#include <memory>
#include <string>

#include "refinement/counterexamples/counterexample.h"
#include "refinement/machine_explorer.h"
#include "refinement/machine_pair_explorer.h"

namespace Corvane {
class SemanticModel;
}

namespace Corvane::Cluster {
class Configuration;
}

namespace Corvane::Cluster::MPI {

// Entry 5: broadcasts the refinement check's record (MachineNotSupportedException
// when a machine cannot be sent).
std::unique_ptr<MachinePairExplorer> master_construct_cluster_refinement_checker(
    MachinePairExplorer::NodePairHandlerFactory& factory, MachinePtr const& specification,
    MachinePtr const& implementation, bool track_counterexamples, std::string const& disk_cache_path,
    unsigned long file_cache_bytes, SemanticModel const& model, Counterexample::Handler& handler,
    Cluster::Configuration const& configuration);
// Entries 6 and 7: the same for the deadlock-freedom and divergence-freedom
// checks of one machine; the record carries the termination event, whose
// targets the slaves' deadlock checkers do not explore.
std::unique_ptr<MachineExplorer> master_construct_deadlock_freedom_checker(
    MachineExplorer::NodeHandlerFactory& factory, MachinePtr const& machine, bool track_counterexamples,
    std::string const& disk_cache_path, unsigned long file_cache_bytes, SemanticModel const& model,
    Counterexample::Handler& handler, Cluster::Configuration const& configuration, unsigned int termination_event);
std::unique_ptr<MachineExplorer> master_construct_divergence_freedom_checker(
    MachineExplorer::NodeHandlerFactory& factory, MachinePtr const& machine, bool track_counterexamples,
    std::string const& disk_cache_path, unsigned long file_cache_bytes, SemanticModel const& model,
    Counterexample::Handler& handler, Cluster::Configuration const& configuration, unsigned int termination_event);

// The slaves' handlers of tags 1 to 3: each receives its check's record and
// runs its side of the check.
void handle_cluster_refinement_check_slave(Cluster::Configuration const& configuration);
void handle_cluster_deadlock_freedom_check_slave(Cluster::Configuration const& configuration);
void handle_cluster_divergence_freedom_check_slave(Cluster::Configuration const& configuration);

} // namespace Corvane::Cluster::MPI
