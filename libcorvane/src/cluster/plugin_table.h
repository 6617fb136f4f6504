#pragma once

// The table of entry points that the cluster plug-in exports under the symbol
// name "cluster_plugin_info_table". The engine never links MPI or the plug-in:
// it finds this table after loading the plug-in file and reaches the plug-in
// only through it. The layout is shared with every build of the plug-in, so the
// order of the entries never changes.

namespace Corvane {
class Canceller;
}

namespace Corvane::Cluster {

class Master;

// The plug-in owns the table; the engine holds a pointer to it while the
// plug-in file is loaded. Entries 5 to 7 build the distributed explorers and
// take the refinement checker's explorer types; the refinement checker converts
// them to their full signatures, so here they are kept as untyped function
// pointers of the same size.
struct PluginTable {
    using UntypedEntry = void (*)();

    // Starts MPI with the process's arguments and registers the cluster actions.
    void (*library_init)(int* argc, char*** argv);
    // Unregisters the actions, drops the master and finalises MPI.
    void (*library_exit)();
    // 0 single process, 1 master, 2 slave.
    int (*current_process_role)();
    // The process's master object, made on first use.
    Master* (*master_instance)();
    // The slave loop; returns the process's exit status.
    int (*slave_main)(int& argc, char**& argv, Canceller* canceller);
    UntypedEntry master_construct_cluster_refinement_checker;
    UntypedEntry master_construct_deadlock_freedom_checker;
    UntypedEntry master_construct_divergence_freedom_checker;
};

} // namespace Corvane::Cluster
