#include "cluster/plugin_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <ostream>

#include "cluster/plugin_table.h"

namespace Corvane::Cluster::Plugin {
namespace {

void* loaded_library = nullptr;
PluginTable const* loaded_plugin = nullptr;
std::vector<void*> loaded_dependent_libraries;

} // namespace

bool running_under_mpi() {
    for (char const* variable : {"PMI_RANK", "MV2_COMM_WORLD_SIZE", "HYDI_CONTROL_FD", "MPICH_INTERFACE_HOSTNAME",
                                 "HYDRA_CONTROL_FD", "MPIR_CVAR_CH3_INTERFACE_HOSTNAME"}) {
        if (std::getenv(variable) != nullptr)
            return true;
    }
    return false;
}

void unload() {
    if (loaded_plugin != nullptr) {
        loaded_plugin->library_exit();
        dlclose(loaded_library);
        loaded_plugin = nullptr;
        loaded_library = nullptr;
    }
    for (void* library : loaded_dependent_libraries)
        dlclose(library);
    loaded_dependent_libraries.clear();
}

PluginTable const* loaded() {
    return loaded_plugin;
}

std::ostream& operator<<(std::ostream& out, std::vector<std::string> const& items) {
    out << "<";
    for (std::size_t i = 0; i < items.size(); ++i)
        out << (i == 0 ? "" : ", ") << items[i];
    return out << ">";
}

} // namespace Corvane::Cluster::Plugin
