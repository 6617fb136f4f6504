#pragma once

// The functions that a build of the cluster plug-in defines and exports through
// its table (plugin_table.h), in the table's order. The plug-in includes this
// header; the engine never calls these names, only the table's pointers. The
// three checker entries (5 to 7) take the refinement checker's explorer and
// counterexample-handler types and are declared with the refinement checker.

namespace Corvane {
class Canceller;
}

namespace Corvane::Cluster::MPI {

// Entry 0: starts MPI at the funneled thread level (only the main thread calls
// MPI) and registers the actions of tags 1 (refinement), 2 (deadlock freedom)
// and 3 (divergence freedom). Ends the process through system_error when MPI
// cannot start or offers a lower thread level.
void library_init(int* argc, char*** argv);
// Entry 1: unregisters the three actions, deletes the master if one was made and
// finalises MPI.
void library_exit();
// Entry 2: 0 in a world of one process, 1 at rank 0 of a larger world, 2 elsewhere.
int current_process_role();
// Entry 3 is the static instance() of the plug-in's master class,
// Corvane::Cluster::MPI::Master: the process's master, made on the first call
// under the plug-in's mutex and kept until library_exit.
// Entry 4: sets up a node configuration (status 1 when that fails), then runs
// the handler of every tag the master broadcasts until tag 0 (status 0).
int slave_main(int& argc, char**& argv, Canceller* canceller);

} // namespace Corvane::Cluster::MPI
