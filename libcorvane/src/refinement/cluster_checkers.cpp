/*
 * Forwards the construction of cluster checkers to a plugin loaded at run time. Each function
 * looks up its entry in the plugin's table through entry_of and passes its arguments on, or
 * returns null if there is no such entry, so callers must test the result before using it.
 */
#include "refinement/cluster_checkers.h"

#include "cluster/plugin_loader.h"
#include "cluster/plugin_table.h"
#include "lts/events.h"

namespace Corvane::Cluster {

namespace {

// Takes a pointer to a table member, so one lookup serves every entry. A missing plugin and an
// empty slot both give null.
template <class Entry>
Entry entry_of(PluginTable::UntypedEntry PluginTable::*field)
{
    PluginTable const* table = Plugin::loaded();
    if (table == nullptr || table->*field == nullptr)
        return nullptr;
    // The table stores its entries untyped, so the compiler cannot check this cast. Entry must
    // match the signature the plugin's function was built with, or the call through it is
    // undefined behaviour.
    return reinterpret_cast<Entry>(table->*field);
}

} // namespace

std::unique_ptr<MachinePairExplorer> master_construct_cluster_refinement_checker(
    MachinePairExplorer::NodePairHandlerFactory& factory, MachinePtr const& specification,
    MachinePtr const& implementation, bool track_counterexamples, std::string const& disk_cache_path,
    unsigned long file_cache_size, SemanticModel const& model, Counterexample::Handler& handler,
    Configuration const& configuration)
{
    auto entry = entry_of<RefinementCheckerEntry>(&PluginTable::master_construct_cluster_refinement_checker);
    if (entry == nullptr)
        return nullptr;
    return entry(factory, specification, implementation, track_counterexamples, disk_cache_path, file_cache_size, model,
                 handler, configuration);
}

std::unique_ptr<MachineExplorer> master_construct_cluster_deadlock_freedom_checker(
    MachineExplorer::NodeHandlerFactory& factory, MachinePtr const& machine, bool track_counterexamples,
    std::string const& disk_cache_path, unsigned long file_cache_size, SemanticModel const& model,
    Counterexample::Handler& handler, Configuration const& configuration, unsigned int termination_event)
{
    // Deadlock and divergence checkers share one entry type whose last argument is the termination
    // event; here the caller's event is passed through.
    auto entry = entry_of<PropertyCheckerEntry>(&PluginTable::master_construct_deadlock_freedom_checker);
    if (entry == nullptr)
        return nullptr;
    return entry(factory, machine, track_counterexamples, disk_cache_path, file_cache_size, model, handler,
                 configuration, termination_event);
}

std::unique_ptr<MachineExplorer> master_construct_cluster_divergence_freedom_checker(
    MachineExplorer::NodeHandlerFactory& factory, MachinePtr const& machine, bool track_counterexamples,
    std::string const& disk_cache_path, unsigned long file_cache_size, SemanticModel const& model,
    Counterexample::Handler& handler, Configuration const& configuration)
{
    auto entry = entry_of<PropertyCheckerEntry>(&PluginTable::master_construct_divergence_freedom_checker);
    if (entry == nullptr)
        return nullptr;
    // A divergence check takes no termination event from its caller, so INVALID_EVENT fills the
    // last argument that the shared entry type requires.
    return entry(factory, machine, track_counterexamples, disk_cache_path, file_cache_size, model, handler,
                 configuration, INVALID_EVENT);
}

} // namespace Corvane::Cluster
