/*
 * Keeps the process's single master and sends the tags that drive the slaves. A run goes from
 * instance to initialize, then through perform_action for each check, and ends in shutdown, called
 * directly or by the destructor. One mutex guards the singleton pointer, another the state of the
 * master itself.
 */
#include "cluster_mpi/master.h"

#include <exception>

#include "cluster/machine_not_supported_exception.h"
#include "cluster_mpi/serialization.h"
#include "cluster_mpi/test_switches.h"
#include "cluster_mpi/world.h"
#include "runtime/fatal_error.h"

namespace Corvane::Cluster::MPI {

namespace {

std::mutex singleton_mutex;
std::unique_ptr<Master> singleton;

void broadcast_tag(Action::Tag tag)
{
    broadcast_value(tag, 0, "action tag");
    trace("action tag " + std::to_string(tag));
}

} // namespace

Master::~Master()
{
    shutdown();
}

Cluster::Master* Master::instance()
{
    std::lock_guard<std::mutex> lock(singleton_mutex);
    if (!singleton)
        singleton = std::make_unique<Master>();
    return singleton.get();
}

// The destructor runs under the singleton lock, so tag 0 is dealt with before a later instance
// call can make a fresh master.
void Master::delete_instance()
{
    std::lock_guard<std::mutex> lock(singleton_mutex);
    singleton.reset();
}

void Master::complete_configuration_exchange()
{
    Master* const master = static_cast<Master*>(instance());
    std::lock_guard<std::mutex> lock(master->mutex_);
    if (master->configuration_ || master->shut_down_)
        return;
    std::string ignored;
    try {
        // A temporary is enough, as only taking part in the exchange matters; its result and error
        // text are dropped. usable_ stays false, so no action can follow.
        Configuration().initialize(ignored);
    } catch (...) {
        abort_job(std::current_exception());
    }
}

bool Master::initialize(std::string& error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored before the exchange, so that complete_configuration_exchange does not enter it again
    // even when the set-up returns false.
    configuration_ = std::make_unique<Configuration>();
    try {
        usable_ = configuration_->initialize(error);
    } catch (...) {
        abort_job(std::current_exception());
    }
    return usable_;
}

// The lock is held while the action runs, so an action must not call initialize, perform_action or
// shutdown on this master.
void Master::perform_action(Action::Tag const& tag, std::function<void(Cluster::Configuration const&)> const& action)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!action)
        throw std::bad_function_call();
    if (!usable_ || shut_down_)
        panic("A cluster action was started " +
              std::string(shut_down_ ? "after the master was shut down." : "before the cluster was set up."));
    try {
        broadcast_tag(tag);
        action(*configuration_);
    } catch (MachineNotSupportedException const&) {
        throw;
    } catch (...) {
        abort_job(std::current_exception());
    }
}

void Master::shutdown()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (shut_down_)
        return;
    // Set before anything is sent: an explicit shutdown followed by the destructor sends tag 0
    // only once.
    shut_down_ = true;
    // After MPI_Finalize (a master left over at process exit) nobody listens any more.
    if (!mpi_running())
        return;
    try {
        broadcast_tag(0);
    } catch (...) {
        abort_job(std::current_exception());
    }
}

} // namespace Corvane::Cluster::MPI
