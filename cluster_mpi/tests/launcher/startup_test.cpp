// The plug-in as the engine loads it: its exported table, MPI's start-up and
// the role of a single process.

#include <gtest/gtest.h>

#include <mpi.h>
#include <sys/stat.h>

#include <filesystem>

#include "cluster_mpi/world.h"
#include "launcher_fixture.h"
#include "runtime/process.h"

namespace Corvane::Testing {
namespace {

// Both builds: the plug-in that programs load and the test build these tests load.
TEST(StartUp, ThePluginExportsItsTableFromAFolderOthersCannotWrite)
{
    for (char const* file : {PLUGIN_OF_PROGRAMS, CLUSTER_PLUGIN}) {
        SCOPED_TRACE(file);
        auto const [status, symbols] = output_of_command({"nm", "-D", "--defined-only", file});
        EXPECT_EQ(status, 0);
        EXPECT_NE(symbols.find(" cluster_plugin_info_table\n"), std::string::npos) << symbols;
        std::filesystem::path const plugin = std::filesystem::canonical(file);
        for (std::filesystem::path const& checked : {plugin, plugin.parent_path()}) {
            struct stat status_of {};
            ASSERT_EQ(stat(checked.c_str(), &status_of), 0) << checked;
            EXPECT_EQ(status_of.st_mode & (S_IWGRP | S_IWOTH), 0u) << checked;
        }
        EXPECT_EQ(plugin.parent_path().filename(), "mpich4");
    }
}

// The switches that damage a run exist in the test build alone: the plug-in that
// programs load names no test variable, in its symbols or its texts.
TEST(StartUp, OnlyTheTestBuildKnowsTheTestSwitches)
{
    for (char const* variable : {"CORVANE_CLUSTER_TEST_NODE", "CORVANE_CLUSTER_TEST_FAULT"}) {
        SCOPED_TRACE(variable);
        EXPECT_EQ(contents_of(PLUGIN_OF_PROGRAMS).find(variable), std::string::npos);
        EXPECT_NE(contents_of(CLUSTER_PLUGIN).find(variable), std::string::npos);
    }
    auto const [status, symbols] = output_of_command({"nm", "-D", "-C", PLUGIN_OF_PROGRAMS});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(symbols.find("TestSwitches::parse"), std::string::npos) << symbols;
    EXPECT_NE(output_of_command({"nm", "-D", "-C", CLUSTER_PLUGIN}).second.find("TestSwitches::parse"),
              std::string::npos);
}

// One process under the launcher: the plug-in is loaded and MPI started
// (the trace's first line), the role is 0 (no configuration exchange) and the
// results are those of a run without a launcher.
TEST(StartUp, OneProcessChecksAsWithoutALauncher)
{
    std::vector<std::string> const command{corvane, "--format", "json", "-q", t_script};
    ProgramResult const alone = run_alone(command);
    ASSERT_EQ(alone.status, 0) << alone.err;
    JobResult const job = run_job(1, command, {{"CORVANE_CLUSTER_TRACE", "1"}});
    EXPECT_EQ(job.launcher.status, 0) << job.launcher.err;
    EXPECT_EQ(results_of(job.launcher.out), results_of(alone.out));
    EXPECT_NE(results_of(alone.out).find("\"result\": 1"), std::string::npos);
    std::vector<std::string> const trace = lines_starting_with(job.rank_errors[0], {""});
    ASSERT_EQ(trace.size(), 1u) << job.rank_errors[0];
    EXPECT_TRUE(trace[0].starts_with("rank 0 pid ")) << trace[0];
}

TEST(StartUp, TheThreadLevelAndErrorsOfMPIsStartUp)
{
    std::string const banner = "Orvel is unable to continue. The following error was detected:\n";
    struct Case {
        char const* mode;
        bool starts;
        std::string message;
    };
    std::vector<Case> const cases{
        {"single", false,
         "MPI implementation does not support multiple threads.\nOrvel requires support for MPI_THREAD_FUNNELED.\n"},
        {"error", false, "Could not initialise MPI: " + Cluster::MPI::mpi_error_text(MPI_ERR_INTERN) + "\n"},
        {"multiple", true, ""},
    };
    std::vector<std::string> const command{corvane, "--format", "json", "-q", t_script};
    std::string const expected_results = results_of(run_alone(command).out);
    for (Case const& c : cases) {
        JobResult const job =
            run_job(1, command, {{"CORVANE_TEST_MPI_INIT", c.mode}}, {"-genv", "LD_PRELOAD", MPI_INIT_SHIM});
        if (c.starts) {
            EXPECT_EQ(job.launcher.status, 0) << c.mode << job.rank_errors[0];
            EXPECT_EQ(results_of(job.launcher.out), expected_results) << c.mode;
        } else {
            EXPECT_NE(job.launcher.status, 0) << c.mode;
            EXPECT_NE(job.launcher.status, 124) << c.mode << ": the job timed out";
            EXPECT_NE(job.rank_errors[0].find(banner + c.message), std::string::npos)
                << c.mode << ": " << job.rank_errors[0];
        }
    }
}

} // namespace
} // namespace Corvane::Testing
