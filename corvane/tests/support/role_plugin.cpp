// A stand-in cluster plug-in for the program's role tests: its role comes
// from CORVANE_TEST_ROLE, its slave loop and master only say what they were
// asked to do.

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include "cluster/configuration.h"
#include "cluster/master.h"
#include "cluster/plugin_table.h"

namespace {

using namespace Corvane::Cluster;

class RoleConfiguration : public Configuration {
public:
    bool initialize(std::string&) override { return true; }
};

class RoleMaster : public Master {
public:
    bool initialize(std::string& reason) override
    {
        // The flush in std::endl sends the line to a piped standard output at once, so it is there
        // even when the process is killed later.
        std::cout << "role plug-in: master initialised" << std::endl;
        // Being set is enough, even to an empty value: the reason is then filled in and the result
        // is false.
        if (std::getenv("CORVANE_TEST_REFUSE_CLUSTER"))
            reason = "The cluster is not there.";
        return std::getenv("CORVANE_TEST_REFUSE_CLUSTER") == nullptr;
    }
    void perform_action(Action::Tag const&, std::function<void(Configuration const&)> const& function) override
    {
        // The tag is ignored; the function runs on the calling thread and has ended when this
        // returns.
        function(configuration_);
    }
    void shutdown() override { std::cout << "role plug-in: master shut down" << std::endl; }

private:
    RoleConfiguration configuration_;
};

void library_init(int*, char***)
{}
void library_exit()
{}

int current_process_role()
{
    char const* const role = std::getenv("CORVANE_TEST_ROLE");
    // Unset, or text that does not start with a number, gives role 0; "2" gives 2.
    return role ? std::atoi(role) : 0;
}

Master* master_instance()
{
    // Made at the first call and owned by this function, so a caller must not delete it.
    static RoleMaster master;
    return &master;
}

int slave_main(int&, char**&, Corvane::Canceller*)
{
    std::cout << "role plug-in: slave loop" << std::endl;
    return 3;
}

} // namespace

// The entries go by position, so their order has to follow PluginTable's members.
extern "C" PluginTable const cluster_plugin_info_table = {
    library_init, library_exit, current_process_role, master_instance, slave_main, nullptr, nullptr, nullptr};
