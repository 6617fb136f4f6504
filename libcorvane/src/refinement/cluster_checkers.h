#pragma once

// The engine's side of a check spread over a cluster: the full signatures of
// the plug-in table's three checker entries (5 to 7), which the table keeps
// untyped, and the glue that calls them. Each glue function returns null when
// no plug-in is loaded.

#include <cstdint>
#include <memory>
#include <string>

#include "lts/machine.h"
#include "refinement/counterexamples/counterexample.h"
#include "refinement/machine_explorer.h"
#include "refinement/machine_pair_explorer.h"
#include "runtime/exception.h"

namespace Corvane {
class SemanticModel;
}

namespace Corvane::Cluster {

class Configuration;

// Entry 5: the distributed refinement explorer, built on the master.
using RefinementCheckerEntry = std::unique_ptr<MachinePairExplorer> (*)(
    MachinePairExplorer::NodePairHandlerFactory& factory, MachinePtr const& specification,
    MachinePtr const& implementation, bool track_counterexamples, std::string const& disk_cache_path,
    unsigned long file_cache_size, SemanticModel const& model, Counterexample::Handler& handler,
    Configuration const& configuration);
// Entries 6 and 7: the distributed deadlock- and divergence-freedom explorers.
// `termination_event` is the machine's event of successful termination
// (INVALID_EVENT for none), whose targets a deadlock check does not explore;
// the divergence-freedom check is given INVALID_EVENT.
using PropertyCheckerEntry = std::unique_ptr<MachineExplorer> (*)(
    MachineExplorer::NodeHandlerFactory& factory, MachinePtr const& machine, bool track_counterexamples,
    std::string const& disk_cache_path, unsigned long file_cache_size, SemanticModel const& model,
    Counterexample::Handler& handler, Configuration const& configuration, unsigned int termination_event);

// The action tags of the three checks.
inline constexpr std::uint32_t refinement_check_tag = 1;
inline constexpr std::uint32_t deadlock_freedom_check_tag = 2;
inline constexpr std::uint32_t divergence_freedom_check_tag = 3;

std::unique_ptr<MachinePairExplorer> master_construct_cluster_refinement_checker(
    MachinePairExplorer::NodePairHandlerFactory& factory, MachinePtr const& specification,
    MachinePtr const& implementation, bool track_counterexamples, std::string const& disk_cache_path,
    unsigned long file_cache_size, SemanticModel const& model, Counterexample::Handler& handler,
    Configuration const& configuration);

std::unique_ptr<MachineExplorer> master_construct_cluster_deadlock_freedom_checker(
    MachineExplorer::NodeHandlerFactory& factory, MachinePtr const& machine, bool track_counterexamples,
    std::string const& disk_cache_path, unsigned long file_cache_size, SemanticModel const& model,
    Counterexample::Handler& handler, Configuration const& configuration, unsigned int termination_event);

std::unique_ptr<MachineExplorer> master_construct_cluster_divergence_freedom_checker(
    MachineExplorer::NodeHandlerFactory& factory, MachinePtr const& machine, bool track_counterexamples,
    std::string const& disk_cache_path, unsigned long file_cache_size, SemanticModel const& model,
    Counterexample::Handler& handler, Configuration const& configuration);

// Thrown on the master when the plug-in that a cluster run needs is missing,
// or when its entry builds no explorer.
class NoClusterPluginError : public Exception {
public:
    NoClusterPluginError() : Exception("No cluster plug-in is loaded, so the check cannot run on the cluster.") {}
};

} // namespace Corvane::Cluster
