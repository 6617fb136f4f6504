// Run by the loader tests as a child of a fake or real MPI launcher: loads the
// cluster plug-in from the library directory given as the first argument, so
// the launcher's installation is found through this process's parent, then
// reports what the engine sees of the plug-in and unloads it.

#include "cluster/master.h"
#include "cluster/plugin_loader.h"
#include "cluster/process_role.h"
#include "runtime/options.h"

#include <iostream>

int main(int argc, char** argv)
{
    using namespace Corvane::Cluster;
    if (argc < 2)
        return 2;
    Plugin::load_from_library_directory(Plugin::engine_library_file(), argv[1], &argc, &argv);
    int const role = current_process_role();
    std::cout << "role " << role << std::endl;
    std::cout << "LSMTree: '" << Corvane::Options::set_value("refinement.explorer.storage.type", "LSMTree") << "'"
              << std::endl;
    if (role == 1) {
        Master::instance()->perform_action(1, [](Configuration const&) { std::cout << "master ran" << std::endl; });
        Master::instance()->shutdown();
    } else if (role == 2) {
        int const status = slave_main(argc, argv, nullptr);
        std::cout << "slave status " << status << std::endl;
    }
    Plugin::unload();
    Plugin::unload();
    return 0;
}
