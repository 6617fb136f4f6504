/*
 * Asks the loaded plug-in's table for the master object, or gives null without one.
 */
#include "cluster/master.h"

#include "cluster/plugin_loader.h"
#include "cluster/plugin_table.h"

namespace Corvane::Cluster {

Master* Master::instance()
{
    PluginTable const* plugin = Plugin::loaded();
    return plugin == nullptr ? nullptr : plugin->master_instance();
}

} // namespace Corvane::Cluster
