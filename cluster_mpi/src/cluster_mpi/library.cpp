#include "cluster_mpi/library.h"

#include <mpi.h>
#include <unistd.h>

#include <string>

#include "cluster_mpi/cluster_checks.h"
#include "cluster_mpi/master.h"
#include "cluster_mpi/test_switches.h"
#include "cluster_mpi/world.h"
#include "refinement/cluster_checkers.h"
#include "runtime/fatal_error.h"

namespace Corvane::Cluster::MPI {

Action const refinement_action(refinement_check_tag, handle_cluster_refinement_check_slave);
Action const deadlock_freedom_action(deadlock_freedom_check_tag, handle_cluster_deadlock_freedom_check_slave);
Action const divergence_freedom_action(divergence_freedom_check_tag, handle_cluster_divergence_freedom_check_slave);

namespace {

void read_test_switches()
{
    try {
        set_test_switches(TestSwitches::from_environment());
    } catch (Exception const& error) {
        system_error(error.what(), 0);
    }
}

} // namespace

bool is_check_tag(Action::Tag tag)
{
    return tag == refinement_check_tag || tag == deadlock_freedom_check_tag || tag == divergence_freedom_check_tag;
}

// Any thread level from funneled up will do: only the main thread calls MPI.
void library_init(int* argc, char*** argv)
{
    int provided = MPI_THREAD_SINGLE;
    int const code = MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided);
    if (code != MPI_SUCCESS)
        system_error("Could not initialise MPI: " + mpi_error_text(code), 0);
    if (provided < MPI_THREAD_FUNNELED)
        system_error("MPI implementation does not support multiple threads.\n"
                     "Orvel requires support for MPI_THREAD_FUNNELED.",
                     0);
    // Failed calls raise MPIError instead of ending the process where they happen.
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    read_test_switches();
    trace("rank " + std::to_string(world_rank()) + " pid " + std::to_string(getpid()));
    Action::register_action(refinement_action);
    Action::register_action(deadlock_freedom_action);
    Action::register_action(divergence_freedom_action);
}

// Rank 0 of a larger world first releases the slaves: they may still wait in
// the configuration exchange (the front end ended before the master was set
// up), and in any case wait for tag 0, which deleting the master sends. A rank
// that finalised while the others wait would leave the job running for ever.
void library_exit()
{
    Action::unregister_action(refinement_action);
    Action::unregister_action(deadlock_freedom_action);
    Action::unregister_action(divergence_freedom_action);
    if (mpi_running() && world_size() > 1 && world_rank() == 0)
        Master::complete_configuration_exchange();
    Master::delete_instance();
    MPI_Finalize();
}

int current_process_role()
{
    if (world_size() == 1)
        return 0;
    return world_rank() == 0 ? 1 : 2;
}

} // namespace Corvane::Cluster::MPI

namespace {

using namespace Corvane::Cluster;

// The checker entries keep the engine's typed signatures behind untyped slots.
template <typename Entry>
PluginTable::UntypedEntry untyped(Entry entry)
{
    return reinterpret_cast<PluginTable::UntypedEntry>(entry);
}

} // namespace

extern "C" Corvane::Cluster::PluginTable const cluster_plugin_info_table = {
    MPI::library_init,
    MPI::library_exit,
    MPI::current_process_role,
    MPI::Master::instance,
    MPI::slave_main,
    untyped<RefinementCheckerEntry>(MPI::master_construct_cluster_refinement_checker),
    untyped<PropertyCheckerEntry>(MPI::master_construct_deadlock_freedom_checker),
    untyped<PropertyCheckerEntry>(MPI::master_construct_divergence_freedom_checker),
};
