// Counterexamples rebuilt across ranks replay on their machines. The program
// runs as a job of two processes: rank 0 loads each example and each fixture
// through the session factory and checks every assertion on the cluster,
// while rank 1 sits in the slave loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "../../../libcorvane/tests/support/behaviour_replay.h"
#include "assertions/assertion.h"
#include "cluster/master.h"
#include "cluster/process_role.h"
#include "cspm/library.h"
#include "errors/compiler_error.h"
#include "refinement/assertion.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_counterexample.h"
#include "runtime/library.h"
#include "runtime/options.h"
#include "sessions/session_factory.h"

namespace Corvane::Testing {
namespace {

using ProcessCompiler::SessionFactory;

Cluster::Master* master = nullptr;

// The examples, this test's fixtures and those of the launcher tests whose
// searches end (paths in one word and in the history, over two ranks).
std::vector<std::filesystem::path> scripts()
{
    std::vector<std::filesystem::path> files;
    for (char const* folder : {EXAMPLES, FIXTURES})
        for (auto const& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".csp")
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (char const* name : {"t.csp", "many.csp", "wide.csp", "sequential.csp"})
        files.push_back(std::filesystem::path(LAUNCHER_FIXTURES) / name);
    return files;
}

void expect_replays(Counterexample const& counterexample)
{
    if (auto const* property = dynamic_cast<PropertyCounterexample const*>(&counterexample)) {
        EXPECT_TRUE(replays(property->behaviour()));
        return;
    }
    auto const& violation = dynamic_cast<SpecificationViolationCounterexample const&>(counterexample);
    EXPECT_TRUE(replays(violation.specification_behaviour())) << "SPEC side";
    EXPECT_TRUE(replays(violation.implementation_behaviour())) << "implementation";
}

TEST(ClusterCounterexamples, EveryBehaviourReplaysOnItsMachine)
{
    ASSERT_NE(master, nullptr);
    Options::set_value("refinement.desired_counterexample_count", "5");
    std::set<unsigned int> kinds;
    for (std::filesystem::path const& file : scripts()) {
        SCOPED_TRACE(file.filename().string());
        std::unique_ptr<ProcessCompiler::Session> session = SessionFactory::load_file_into_session(file.string()).first;
        auto [first, last] = session->assertions();
        for (auto it = first; it != last; ++it) {
            SCOPED_TRACE((*it)->source_location());
            boost::intrusive_ptr<Assertion> compiled;
            try {
                compiled = (*it)->compile(nullptr, nullptr);
                compiled->execute_using_cluster(*master, nullptr, nullptr);
            } catch (ProcessCompiler::CompilerError const&) {
                continue;
            } catch (Exception const& error) {
                // A machine that stays in its process cannot be checked on the cluster.
                EXPECT_EQ(std::string(error.what()), "The compiled machine is not suitable for checking on a cluster.");
                continue;
            }
            for (auto const& counterexample : compiled->counterexamples()) {
                kinds.insert(counterexample->type());
                expect_replays(*counterexample);
            }
        }
    }
    // Trace, failure, determinism, refinement divergence, divergence and deadlock.
    EXPECT_EQ(kinds, (std::set<unsigned int>{2, 3, 4, 5, 9, 10}));
}

} // namespace
} // namespace Corvane::Testing

int main(int argc, char** argv)
{
    using namespace Corvane;
    library_init(&argc, &argv);
    ProcessCompiler::CSP::library_init(&argc, &argv);
    using ProcessCompiler::SessionFactory;
    if (SessionFactory::Generator const* cspm = SessionFactory::generator_for_extension(".csp"))
        SessionFactory::set_default_generator(*cspm);
    int status = 0;
    if (Cluster::current_process_role() == 2) {
        status = Cluster::slave_main(argc, argv, nullptr);
    } else {
        Testing::master = Cluster::Master::instance();
        std::string error;
        if (Testing::master == nullptr || !Testing::master->initialize(error)) {
            std::cerr << "No cluster to check on: run the program under mpiexec.mpich. " << error << "\n";
            Testing::master = nullptr;
        }
        testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
        if (Testing::master != nullptr)
            Testing::master->shutdown();
    }
    ProcessCompiler::CSP::library_exit();
    library_exit();
    return status;
}
