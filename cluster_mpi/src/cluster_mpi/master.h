#pragma once

// The master of a cluster run, on MPI rank 0: it sets up the node
// configuration, starts each cluster action on every process by broadcasting
// the action's tag, and ends the slaves' loops with tag 0.
//
// The collective operations of rank 0 and of the slaves match one for one, in
// this order: the configuration exchange, then per check its tag and what the
// check does, and at the end tag 0. An exception that leaves rank 0 out of step
// with the slaves ends the whole job (abort_job), so that no process is left
// waiting in a collective that the others never enter; only the failure at
// which every process stops at the same point (a machine that cannot be sent)
// passes to the caller.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "cluster/action.h"
#include "cluster/master.h"
#include "cluster_mpi/configuration.h"

namespace Corvane::Cluster::MPI {

// One object per process at most, owned by the plug-in from its first request
// until delete_instance (or process exit). Only the main thread, the one that
// started MPI, calls it; a mutex serialises the actions and the shut-down.
class Master : public Cluster::Master {
public:
    Master() = default;
    // Shuts down (sending tag 0 if it has not been sent), then drops the configuration.
    ~Master() override;
    Master(Master const&) = delete;
    Master& operator=(Master const&) = delete;

    // The process's master, made on the first call (entry 3 of the plug-in table).
    static Cluster::Master* instance();
    // Deletes the master, if there is one.
    static void delete_instance();
    // Rank 0's part in releasing the slaves when the plug-in stops: when the
    // configuration exchange has not happened yet (the front end ended before
    // it, after --help or a refused option), it takes part in it now, so that
    // the slaves waiting there can go on to receive tag 0.
    static void complete_configuration_exchange();

    // Collective: makes a new node configuration and sets it up; false, with
    // the explanation in `error`, when the nodes cannot work together.
    bool initialize(std::string& error) override;
    // Broadcasts the tag, then runs the action with the configuration. An empty
    // action raises std::bad_function_call before anything is broadcast.
    void perform_action(Action::Tag const& tag,
                        std::function<void(Cluster::Configuration const&)> const& action) override;
    // Broadcasts tag 0, once per master; later calls do nothing.
    void shutdown() override;

private:
    bool shut_down_ = false;
    std::unique_ptr<Configuration> configuration_;
    bool usable_ = false;
    std::mutex mutex_;
};

} // namespace Corvane::Cluster::MPI
