// A stand-in for the cluster plug-in: it exports the table of entry points,
// counts the calls of its start and exit entries, says which file it was loaded
// from, and takes its role from the launcher's PMI_RANK and PMI_SIZE instead of
// starting MPI.

#include "cluster/action.h"
#include "cluster/configuration.h"
#include "cluster/master.h"
#include "cluster/plugin_entry_points.h"
#include "cluster/plugin_table.h"

#include <dlfcn.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

extern "C" {
int stub_init_calls = 0;
int stub_exit_calls = 0;
}

namespace {

using namespace Corvane::Cluster;

int environment_number(char const* name, int otherwise)
{
    char const* text = std::getenv(name);
    return text == nullptr ? otherwise : std::atoi(text);
}

class StubConfiguration : public Configuration {
public:
    bool initialize(std::string&) override { return true; }
};

class StubMaster : public Master {
public:
    bool initialize(std::string&) override { return true; }
    void perform_action(Action::Tag const& tag, std::function<void(Configuration const&)> const& function) override
    {
        std::cout << "stub: broadcast " << tag << std::endl;
        function(configuration_);
    }
    void shutdown() override { std::cout << "stub: shutdown" << std::endl; }

private:
    StubConfiguration configuration_;
};

Master* master_instance()
{
    static StubMaster master;
    return &master;
}

Action const refinement_action(1, [](Configuration const&) { std::cout << "stub: refinement" << std::endl; });

} // namespace

namespace Corvane::Cluster::MPI {

void library_init(int*, char***)
{
    ++stub_init_calls;
    Dl_info self{};
    dladdr(reinterpret_cast<void*>(&library_init), &self);
    std::cout << "stub: init from " << self.dli_fname << std::endl;
    Action::register_action(refinement_action);
}

void library_exit()
{
    ++stub_exit_calls;
    std::cout << "stub: exit" << std::endl;
    Action::unregister_action(refinement_action);
}

int current_process_role()
{
    if (environment_number("PMI_SIZE", 1) <= 1)
        return 0;
    return environment_number("PMI_RANK", 0) == 0 ? 1 : 2;
}

// Runs the one registered action, as a slave would on receiving its tag.
int slave_main(int&, char**&, Corvane::Canceller*)
{
    StubConfiguration configuration;
    Action::action_for_tag(1).handler()(configuration);
    return 0;
}

} // namespace Corvane::Cluster::MPI

using namespace Corvane::Cluster::MPI;

extern "C" PluginTable const cluster_plugin_info_table = {
    library_init, library_exit, current_process_role, master_instance, slave_main, nullptr, nullptr, nullptr};
