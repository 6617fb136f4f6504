// A stand-in for the cluster plug-in whose checker entries build the engine's
// local explorers, so that a cluster run can be compared with a local one. It
// counts the explorers each entry built.

#include "cluster/master.h"
#include "cluster/plugin_table.h"
#include "refinement/cluster_checkers.h"
#include "refinement/machine_pair_parallel_btree_explorer.h"
#include "refinement/machine_parallel_btree_explorer.h"
#include "storage/btree.h"
#include "storage/merging_btree_buffer.h"

extern "C" {
// C linkage keeps these names unmangled, so a test can look each counter up by its plain name with
// dlsym. Nothing here resets them: they grow for as long as the library stays loaded, so a reader
// has to compare the values before and after a run.
int fake_refinement_explorers = 0;
int fake_deadlock_explorers = 0;
int fake_divergence_explorers = 0;
}

namespace {

using namespace Corvane;

// The model, the counterexample handler and the cluster configuration are unnamed because the
// local explorer takes none of them.
std::unique_ptr<MachinePairExplorer> refinement_checker(MachinePairExplorer::NodePairHandlerFactory& factory,
                                                        MachinePtr const& specification,
                                                        MachinePtr const& implementation, bool track,
                                                        std::string const& disk_path, unsigned long cache_bytes,
                                                        SemanticModel const&, Counterexample::Handler&,
                                                        Cluster::Configuration const&)
{
    ++fake_refinement_explorers;
    return std::make_unique<MachinePairParallelBTreeExplorer<BTree, MergingBTreeBuffer>>(
        factory, specification, implementation, track, disk_path, cache_bytes);
}

// The counter is a template argument because a plain function pointer can carry no state: each
// counter's address yields a distinct function with the same signature.
template <int* count>
std::unique_ptr<MachineExplorer> property_checker(MachineExplorer::NodeHandlerFactory& factory,
                                                  MachinePtr const& machine, bool track, std::string const& disk_path,
                                                  unsigned long cache_bytes, SemanticModel const&,
                                                  Counterexample::Handler&, Cluster::Configuration const&, unsigned int)
{
    ++*count;
    return std::make_unique<MachineParallelBTreeExplorer<BTree, MergingBTreeBuffer>>(factory, machine, track, disk_path,
                                                                                     cache_bytes);
}

void library_init(int*, char***)
{}
void library_exit()
{}
int current_process_role()
{
    return 1;
}
Cluster::Master* master_instance()
{
    return nullptr;
}
int slave_main(int&, char**&, Canceller*)
{
    return 0;
}

// These typed constants make the compiler check each signature against its entry type. The
// reinterpret_cast in the table below would accept a mismatched function without complaint.
Cluster::RefinementCheckerEntry const refinement_entry = refinement_checker;
Cluster::PropertyCheckerEntry const deadlock_entry = property_checker<&fake_deadlock_explorers>;
Cluster::PropertyCheckerEntry const divergence_entry = property_checker<&fake_divergence_explorers>;

} // namespace

// The initialisers are positional. The last three all have the same untyped type, so swapping two
// of them would still compile and send a check to the wrong explorer.
extern "C" Corvane::Cluster::PluginTable const cluster_plugin_info_table{
    library_init,
    library_exit,
    current_process_role,
    master_instance,
    slave_main,
    reinterpret_cast<Corvane::Cluster::PluginTable::UntypedEntry>(refinement_entry),
    reinterpret_cast<Corvane::Cluster::PluginTable::UntypedEntry>(deadlock_entry),
    reinterpret_cast<Corvane::Cluster::PluginTable::UntypedEntry>(divergence_entry),
};
