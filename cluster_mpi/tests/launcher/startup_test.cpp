// The plug-in as the engine loads it: its exported table, MPI's start-up, the
// role of a single process, and the refusal of a plug-in others could replace.

#include <gtest/gtest.h>

#include <mpi.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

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

// A plug-in that others could replace is refused on every process of the job, with its path and
// the reason, and each process ends with status 1. The engine library and the plug-in are copied
// into a folder laid out as installed (the plug-in's folder beside the engine's), whose owners and
// modes the test may change; the program finds that engine first through LD_LIBRARY_PATH.
TEST(StartUp, APluginOthersCouldReplaceIsRefusedWithStatusOneOnEveryRank)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    struct passwd const* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    uid_t const other = nobody->pw_uid;
    std::string const owned =
        "is owned by user nobody (uid " + std::to_string(other) + "), neither root nor the user running this program";
    namespace fs = std::filesystem;
    struct Case {
        char const* name;
        // Changes the plug-in's folder or file; returns the path the refusal names.
        std::function<fs::path(fs::path const& folder, fs::path const& plugin)> change;
        std::string reason;
    };
    std::vector<Case> const cases{
        {"folder given away",
         [&](fs::path const& folder, fs::path const&) {
             EXPECT_EQ(chown(folder.c_str(), other, static_cast<gid_t>(-1)), 0);
             return folder;
         },
         owned},
        {"file given away",
         [&](fs::path const&, fs::path const& plugin) {
             EXPECT_EQ(chown(plugin.c_str(), other, static_cast<gid_t>(-1)), 0);
             return plugin;
         },
         owned},
        {"folder writable by everyone",
         [](fs::path const& folder, fs::path const&) {
             fs::permissions(folder, fs::perms::others_write, fs::perm_options::add);
             return folder;
         },
         "is writable by its group or by everyone"},
    };
    for (Case const& c : cases) {
        TemporaryFolder const installed;
        fs::path const engine = installed.path() / "lib" / fs::path(ENGINE_LIBRARY).filename();
        fs::path const folder = installed.path() / "mpich4";
        fs::path const plugin = folder / "libcorvane_mpi_cluster.so";
        fs::create_directories(engine.parent_path());
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        fs::copy_file(ENGINE_LIBRARY, engine);
        fs::copy_file(CLUSTER_PLUGIN, plugin);
        fs::permissions(plugin, fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
        fs::path const named = c.change(folder, plugin);
        std::string const script = "'" + corvane + "' --format json -q '" + t_script + "'; echo \"status $?\" >&2";
        JobResult const job = run_job(2, {"sh", "-c", script}, {{"LD_LIBRARY_PATH", engine.parent_path().string()}},
                                      {"-disable-auto-cleanup"});
        EXPECT_NE(job.launcher.status, 124) << c.name << ": the job timed out";
        EXPECT_EQ(job.launcher.out, "") << c.name;
        std::string const expected =
            "Orvel is unable to continue. The following error was detected:\nRefusing to load \"" + plugin.string() +
            "\" because \"" + named.string() + "\" " + c.reason + "\nstatus 1\n";
        for (int rank = 0; rank < 2; ++rank)
            EXPECT_EQ(job.rank_errors[rank], expected) << c.name << ", rank " << rank;
    }
}

} // namespace
} // namespace Corvane::Testing
