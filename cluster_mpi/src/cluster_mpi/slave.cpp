// The slave loop: every rank but 0 takes part in the configuration exchange and
// then runs the action of each tag that rank 0 broadcasts, until tag 0.

#include <string>

#include "cluster/action.h"
#include "cluster/plugin_entry_points.h"
#include "cluster_mpi/configuration.h"
#include "cluster_mpi/library.h"
#include "cluster_mpi/serialization.h"
#include "cluster_mpi/test_switches.h"
#include "cluster_mpi/world.h"
#include "runtime/cancellation.h"

namespace Corvane::Cluster::MPI {

namespace {

// Runs until tag 0; status 1 when the configuration cannot be set up.
int run_slave_loop()
{
    Configuration configuration;
    std::string ignored;
    if (!configuration.initialize(ignored))
        return 1;
    for (;;) {
        Action::Tag tag = 0;
        broadcast_value(tag, 0, "action tag");
        trace("action tag " + std::to_string(tag));
        if (tag == 0)
            return 0;
        if (!is_check_tag(tag))
            throw Exception("Rank 0 sent the unknown action tag " + std::to_string(tag) + ".");
        Action::action_for_tag(tag).handler()(configuration);
    }
}

} // namespace

// The arguments are not used, and a slave stops at tag 0 only: rank 0 decides
// what is cancelled. A slave that was interrupted too (the launcher passes an
// interrupt on to every rank) ends with status 1, as a cancelled run of the
// program does. Any exception leaves this rank out of step with the others
// and ends the job.
int slave_main(int&, char**&, Canceller* canceller)
{
    try {
        int const status = run_slave_loop();
        return status == 0 && canceller != nullptr && canceller->cancelled() ? 1 : status;
    } catch (...) {
        abort_job(std::current_exception());
    }
}

} // namespace Corvane::Cluster::MPI
