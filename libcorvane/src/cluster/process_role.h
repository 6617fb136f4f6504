#pragma once

// The role of this process in a cluster run, and the slave loop. Both go
// through the loaded cluster plug-in; without one the process checks alone.

namespace Corvane {
class Canceller;
}

namespace Corvane::Cluster {

// 0: a single process (no plug-in, or an MPI world of one); 1: the master (MPI
// rank 0 of a larger world); 2: a slave (any other rank). Any thread may ask.
int current_process_role();

// Runs the plug-in's slave loop and returns the process's exit status. Without
// a plug-in it writes "Error: there is no active MPI instance." to standard
// error and returns 1.
int slave_main(int& argc, char**& argv, Canceller* canceller);

} // namespace Corvane::Cluster
