/*
 * Looks up the plug-in's table afresh on each call and forwards to its entry, so before loading
 * and after unloading the role is 0 and the slave loop is refused.
 */
#include "cluster/process_role.h"

#include <iostream>

#include "cluster/plugin_loader.h"
#include "cluster/plugin_table.h"

namespace Corvane::Cluster {

int current_process_role()
{
    PluginTable const* plugin = Plugin::loaded();
    return plugin == nullptr ? 0 : plugin->current_process_role();
}

int slave_main(int& argc, char**& argv, Canceller* canceller)
{
    PluginTable const* plugin = Plugin::loaded();
    if (plugin == nullptr) {
        std::cerr << "Error: there is no active MPI instance." << std::endl;
        return 1;
    }
    return plugin->slave_main(argc, argv, canceller);
}

} // namespace Corvane::Cluster
