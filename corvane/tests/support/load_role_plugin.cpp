// Loads the role tests' stand-in plug-in (the file named by
// CORVANE_TEST_PLUGIN) while the test copy of corvane starts, as the engine's
// loader would under an MPI launcher.

#include <cstdlib>
#include <iostream>

#include "cluster/plugin_loader.h"

namespace {

struct LoadRolePlugin {
    LoadRolePlugin()
    {
        if (char const* const file = std::getenv("CORVANE_TEST_PLUGIN"))
            if (!Corvane::Cluster::Plugin::load_plugin(file, nullptr, nullptr, std::cerr))
                std::abort();
    }
} const load_role_plugin;

} // namespace
