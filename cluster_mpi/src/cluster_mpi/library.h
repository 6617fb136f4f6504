#pragma once

// The plug-in's start and stop, its process roles and its cluster actions.
// The engine finds the plug-in's table under the exported name
// "cluster_plugin_info_table" (cluster/plugin_table.h) and reaches the plug-in
// only through it; the entries are declared in cluster/plugin_entry_points.h
// and cluster_mpi/cluster_checks.h.

#include "cluster/action.h"
#include "cluster/plugin_entry_points.h"
#include "cluster/plugin_table.h"

namespace Corvane::Cluster::MPI {

// The actions of the three cluster checks, made when the plug-in is loaded and
// registered with the engine while it runs: tag 1 refinement, tag 2 deadlock
// freedom, tag 3 divergence freedom.
extern Action const refinement_action;
extern Action const deadlock_freedom_action;
extern Action const divergence_freedom_action;

// Whether the tag is one of the three above.
bool is_check_tag(Action::Tag tag);

} // namespace Corvane::Cluster::MPI

extern "C" Corvane::Cluster::PluginTable const cluster_plugin_info_table;
