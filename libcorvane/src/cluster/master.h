#pragma once

// The master of a cluster run: the process of MPI rank 0 starts cluster actions
// on every process through it. The cluster plug-in implements it.

#include <functional>
#include <string>

#include "cluster/action.h"

namespace Corvane::Cluster {

class Configuration;

// The master side of the cluster, implemented by the plug-in, which owns the one
// object of a process from its first use until the plug-in is unloaded. Only the
// main thread of the master process calls it.
class Master {
public:
    virtual ~Master() = default;

    // Sets up the master's node configuration; on failure writes the reason.
    virtual bool initialize(std::string& reason) = 0;
    // Broadcasts the tag, so every slave runs the handler registered for it,
    // then runs the function with the master's configuration.
    virtual void perform_action(Action::Tag const& tag, std::function<void(Configuration const&)> const& function) = 0;
    // Ends every slave loop; later calls do nothing.
    virtual void shutdown() = 0;

    // The plug-in's master object; null without a plug-in.
    static Master* instance();
};

} // namespace Corvane::Cluster
