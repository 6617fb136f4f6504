/*
 * Exercises how the cluster plug-in and the MPI libraries it depends on are found, opened, started
 * and closed again. Some tests call the loader within this process, where the opened libraries are
 * shared state that unload() must release before the next test. The others run a probe program
 * under a fake or real launcher and judge its status and output, because a failed attempt there
 * ends the whole process.
 */
#include "cluster/master.h"
#include "cluster/plugin_loader.h"
#include "cluster/plugin_table.h"
#include "cluster/process_role.h"
#include "runtime/process.h"

#include "loader_fixture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace Corvane::Cluster::Plugin {
namespace {

using Testing::boost_path;
using Testing::FakeCluster;

// The presence of one of these in the environment is enough to count as running under MPI.
std::vector<std::string> const launcher_variables{"PMI_RANK",         "MV2_COMM_WORLD_SIZE",
                                                  "HYDI_CONTROL_FD",  "MPICH_INTERFACE_HOSTNAME",
                                                  "HYDRA_CONTROL_FD", "MPIR_CVAR_CH3_INTERFACE_HOSTNAME"};

// RTLD_NOLOAD finds a library only if it is already open and does not load it. A successful lookup
// adds a reference, which has to be dropped again or the check itself would keep the library open.
bool is_open(std::filesystem::path const& library)
{
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

// Runs the probe as the child of the fake installation's launcher.
std::pair<int, std::string> run_probe(FakeCluster const& cluster)
{
    // A shell may replace itself with the last command of its script. The exit after the probe
    // keeps the shell alive as the probe's parent, through which the installation is found, and
    // passes on the probe's status. The single quotes allow spaces in the paths.
    std::string const script = "'" + std::string(LOADER_PROBE) + "' '" + cluster.libraries().string() + "'; exit $?";
    return output_of_command({(cluster.prefix() / "bin" / "sh").string(), "-c", script});
}

// Cuts out the names between "Only " (5 characters) and " are supported." and splits them at
// commas, so "Only mpich2, mpich3 are supported." gives mpich2 and mpich3. Both markers must be
// present. Sorting makes the comparison independent of the order in the report.
std::vector<std::string> listed_families(std::string const& output)
{
    std::size_t const start = output.find("Only ");
    std::size_t const end = output.find(" are supported.\n");
    std::vector<std::string> families;
    std::istringstream list(output.substr(start + 5, end - start - 5));
    for (std::string family; std::getline(list, family, ',');)
        families.push_back(family.substr(family.front() == ' ' ? 1 : 0));
    std::sort(families.begin(), families.end());
    return families;
}

TEST(PluginLoader, WithoutALauncherNothingIsLoaded)
{
    // The environment this test inherits may already hold some of these, so they are cleared
    // first.
    for (std::string const& variable : launcher_variables)
        unsetenv(variable.c_str());
    EXPECT_FALSE(running_under_mpi());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    load_relevant(nullptr, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(loaded(), nullptr);
    // Role 0 is neither master (1) nor slave (2), and there is no master object to go with it.
    EXPECT_EQ(current_process_role(), 0);
    EXPECT_EQ(Master::instance(), nullptr);

    int argc = 0;
    char** argv = nullptr;
    ::testing::internal::CaptureStderr();
    // Without a plug-in there is nothing to serve, so the slave entry point returns 1 with an
    // error instead of waiting for work.
    EXPECT_EQ(slave_main(argc, argv, nullptr), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: there is no active MPI instance.\n");
    // Unloading must also work when nothing was loaded.
    unload();
    EXPECT_EQ(loaded(), nullptr);
}

TEST(PluginLoader, EachLauncherVariableCounts)
{
    for (std::string const& variable : launcher_variables) {
        // Clears the whole list first, so the variable under test alone decides the answer.
        for (std::string const& other : launcher_variables)
            unsetenv(other.c_str());
        // The value 0 shows that being set is what counts, whatever the value.
        setenv(variable.c_str(), "0", 1);
        EXPECT_TRUE(running_under_mpi()) << variable;
        unsetenv(variable.c_str());
    }
}

TEST(PluginLoader, StubPluginStartsOnceAndStopsOnce)
{
    FakeCluster const cluster(Testing::mpich3_output, {"mpich3"});
    std::filesystem::path const plugin = cluster.libraries() / "mpich3" / "libcorvane_mpi_cluster.so";
    std::ostringstream log;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(load_plugin(plugin.string(), nullptr, nullptr, log)) << log.str();
    ASSERT_NE(loaded(), nullptr);
    // This extra reference keeps the plug-in mapped after unload(), so its exit counter can still
    // be read. Without it the pointers below could refer to unmapped memory.
    void* handle = dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    // The counters live inside the plug-in, so these pointers show later changes but must not be
    // used once the handle is closed.
    int const* init_calls = static_cast<int const*>(dlsym(handle, "stub_init_calls"));
    int const* exit_calls = static_cast<int const*>(dlsym(handle, "stub_exit_calls"));
    EXPECT_EQ(*init_calls, 1);
    EXPECT_EQ(*exit_calls, 0);
    EXPECT_EQ(current_process_role(), 0);
    EXPECT_NE(Master::instance(), nullptr);
    unload();
    EXPECT_EQ(*exit_calls, 1);
    // Drops the test's own reference; while it is held, the plug-in would still be reported as
    // open at the end.
    dlclose(handle);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(loaded(), nullptr);
    EXPECT_FALSE(is_open(plugin));
}

TEST(PluginLoader, FileWithoutTheTableIsRefused)
{
    std::ostringstream log;
    // This file can be opened as a library but does not offer the plug-in's table, so it is turned
    // down and nothing counts as loaded.
    EXPECT_FALSE(load_plugin(STUB_MPI_LIBRARY, nullptr, nullptr, log));
    EXPECT_EQ(loaded(), nullptr);
    EXPECT_FALSE(load_plugin("/nonexistent/libcorvane_mpi_cluster.so", nullptr, nullptr, log));
    EXPECT_NE(log.str().find("Failed to dlopen /nonexistent/libcorvane_mpi_cluster.so due to "), std::string::npos);
}

TEST(PluginLoader, MpiLibrariesOfAFamily)
{
    FakeCluster const cluster(Testing::mpich3_output, {});
    std::ostringstream unknown;
    // An unknown family fails without a word in the log, unlike a known family with a library that
    // cannot be opened.
    EXPECT_FALSE(load_dependent_libraries("openmpi", boost_path(cluster.prefix()), unknown));
    EXPECT_EQ(unknown.str(), "");

    // With libmpich.so gone the attempt fails partway, after libmpl.so has been opened.
    std::filesystem::remove(cluster.prefix() / "lib" / "libmpich.so");
    std::ostringstream log;
    EXPECT_FALSE(load_dependent_libraries("mpich3", boost_path(cluster.prefix()), log));
    std::string const missing = (cluster.prefix() / "lib" / "libmpich.so").string();
    EXPECT_TRUE(log.str().starts_with("Failed to dlopen " + missing + " due to ")) << log.str();
    // The caller closes what was opened; the attempt below shows it.
    EXPECT_TRUE(is_open(cluster.prefix() / "lib" / "libmpl.so"));
    // Closes the MPI libraries even though no plug-in was loaded on top of them.
    unload();
    EXPECT_FALSE(is_open(cluster.prefix() / "lib" / "libmpl.so"));
    EXPECT_FALSE(is_open(cluster.prefix() / "lib" / "libopa.so"));
}

TEST(PluginLoader, Mpich4NeedsOnlyLibmpich)
{
    FakeCluster const cluster(Testing::debian_mpichversion_output, {});
    // The other three libraries are removed, so success shows that they are not required for this
    // family.
    for (char const* optional : {"libmpl.so", "libopa.so", "libmpichcxx.so"})
        std::filesystem::remove(cluster.prefix() / "lib" / optional);
    // Moves the library into the multiarch folder below lib, which the search must therefore cover
    // too.
    std::filesystem::create_directories(cluster.prefix() / "lib" / "x86_64-linux-gnu");
    std::filesystem::rename(cluster.prefix() / "lib" / "libmpich.so",
                            cluster.prefix() / "lib" / "x86_64-linux-gnu" / "libmpich.so");
    std::ostringstream log;
    EXPECT_TRUE(load_dependent_libraries("mpich4", boost_path(cluster.prefix()), log)) << log.str();
    EXPECT_TRUE(is_open(cluster.prefix() / "lib" / "x86_64-linux-gnu" / "libmpich.so"));
    unload();
}

TEST(PluginLoader, FilesOthersCanReplaceAreNotLoaded)
{
    FakeCluster const cluster(Testing::mpich3_output, {"mpich3"});
    // Write permission on the folder is enough for refusal, even though the modes of the libraries
    // in it are unchanged.
    std::filesystem::permissions(cluster.prefix() / "lib", std::filesystem::perms::group_write,
                                 std::filesystem::perm_options::add);
    std::ostringstream log;
    EXPECT_FALSE(load_dependent_libraries("mpich3", boost_path(cluster.prefix()), log));
    EXPECT_NE(log.str().find("is writable by its group or by everyone"), std::string::npos) << log.str();
    unload();

    std::filesystem::path const plugin = cluster.libraries() / "mpich3" / "libcorvane_mpi_cluster.so";
    // Here it is the plug-in file itself that others may write, and the refusal must come without
    // it being loaded.
    std::filesystem::permissions(plugin, std::filesystem::perms::others_write, std::filesystem::perm_options::add);
    EXPECT_FALSE(load_plugin(plugin.string(), nullptr, nullptr, log));
    EXPECT_EQ(loaded(), nullptr);
}

// Whoever owns a folder above the plug-in can swap it: a folder given away
// (here the library directory, two levels up) ends the process with status 1
// and the reason, not with the report of an unsupported installation.
TEST(PluginLoader, APluginBelowAFolderOfAnotherUserIsRefusedWithStatusOne)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    struct passwd const* nobody = getpwnam("nobody");
    // Fails, and does not skip, when the account does not exist, because the pointer is used from
    // here on.
    ASSERT_NE(nobody, nullptr);
    FakeCluster const cluster(Testing::mpich3_output, {"mpich3"});
    // A group of -1 leaves the group as it is, so only the owner changes.
    ASSERT_EQ(chown(cluster.libraries().c_str(), nobody->pw_uid, static_cast<gid_t>(-1)), 0);
    std::ostringstream log;
    std::filesystem::path const plugin = cluster.libraries() / "mpich3" / "libcorvane_mpi_cluster.so";
    EXPECT_FALSE(load_plugin(plugin.string(), nullptr, nullptr, log));
    // The message names both the plug-in and the folder that caused the refusal. The same text is
    // expected in the log here and in the final report of the child process.
    std::string const refusal = "Refusing to load \"" + plugin.string() + "\" because \"" +
                                cluster.libraries().string() + "\" is owned by user nobody (uid " +
                                std::to_string(nobody->pw_uid) + "), neither root nor the user running this program";
    EXPECT_EQ(log.str(), refusal + "\n");
    auto const [status, output] = run_probe(cluster);
    // The status is in the form wait() gives, so it has to be decoded; a plain comparison with 1
    // would test for the wrong thing.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << output;
    EXPECT_EQ(output, "Orvel is unable to continue. The following error was detected:\n" + refusal + "\n");
}

// The whole attempt in a child of a fake launcher: the family's plug-in folder
// is chosen by its name's beginning, started once and stopped once.
TEST(PluginLoader, FakeLauncherLoadsTheMatchingPlugin)
{
    // Version 3.2 belongs to the family mpich3, which mpich3-gcc matches; the other two folders
    // must be passed over.
    FakeCluster const cluster(Testing::mpich3_output, {"mpich2", "mpich3-gcc", "mvapich2"});
    auto const [status, output] = run_probe(cluster);
    ASSERT_EQ(status, 0) << output;
    std::string const plugin = (cluster.libraries() / "mpich3-gcc" / "libcorvane_mpi_cluster.so").string();
    // Comparing the whole output shows a single start and a single stop, although the probe calls
    // unload() twice. With role 0 the storage option is accepted with an empty answer.
    EXPECT_EQ(output, "stub: init from " + plugin + "\nrole 0\nLSMTree: ''\nstub: exit\n");
}

TEST(PluginLoader, MissingMpiLibraryEndsTheProcessWithTheReport)
{
    FakeCluster const cluster(Testing::mpich3_output, {"mpich2", "mpich3-gcc", "mvapich2"});
    std::filesystem::remove(cluster.prefix() / "lib" / "libmpich.so");
    auto const [status, output] = run_probe(cluster);
    EXPECT_NE(status, 0);
    EXPECT_TRUE(output.starts_with("Orvel is unable to continue. The following error was detected:\n"
                                   "No supported MPI library was detected.\nOnly "))
        << output;
    // The folder mpich3-gcc is listed by its family name, without the part after the hyphen.
    EXPECT_EQ(listed_families(output), (std::vector<std::string>{"mpich2", "mpich3", "mvapich2"}));
    std::string const bin = "\"" + (cluster.prefix() / "bin").string() + "\"";
    // The report repeats the log of the attempt, and each piece is looked for on its own. Bare
    // literals are wrapped in std::string because the list needs one element type.
    for (std::string const& logged :
         {std::string(" are supported.\nFound libcorvane at \""), "\nLibrary dir is \"" + cluster.libraries().string(),
          "\nParent process is: " + (cluster.prefix() / "bin" / "sh").string() + "\n",
          "\nMPI Binary Directory is: " + bin + "\n", std::string("\nFound mpich variant=mpich3 version=3.2\n"),
          std::string("\nLoading mpich3\n"), std::string("\nLoading at "),
          "\nFailed to dlopen " + (cluster.prefix() / "lib" / "libmpich.so").string() + " due to "})
        EXPECT_NE(output.find(logged), std::string::npos) << logged << "\n" << output;
    // The MPI libraries are opened before the plug-in, so after this failure the plug-in must not
    // have been started.
    EXPECT_EQ(output.find("stub: init"), std::string::npos);
}

TEST(PluginLoader, FailingVersionProgramEndsTheProcessWithTheReport)
{
    FakeCluster const cluster(Testing::mpich3_output, {"mpich3"});
    // Replaces the working version program from the fixture with one that prints a line and ends
    // with status 1.
    cluster.install_program("mpichversion", Testing::version_script("broken\n", 1));
    auto const [status, output] = run_probe(cluster);
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("No supported MPI library was detected.\nOnly mpich3 are supported.\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("is 1\nOutput is:\nbroken\n\n\n"), std::string::npos) << output; // the log, then the end
}

// Under Debian's real launcher the probe's parent is the process manager in
// /usr/bin, so the installed MPICH 4 is found and its library loaded.
TEST(PluginLoader, RealLauncherGivesMasterAndSlaveRoles)
{
    if (!std::filesystem::exists("/usr/bin/mpiexec.mpich"))
        GTEST_SKIP() << "MPICH is not installed";
    // Just the plug-in folder of this fake cluster is used; the launcher and the MPI library come
    // from the installed system.
    FakeCluster const cluster(Testing::debian_mpichversion_output, {"mpich4"});
    auto const [status, output] =
        output_of_command({"/usr/bin/mpiexec.mpich", "-n", "2", LOADER_PROBE, cluster.libraries().string()});
    ASSERT_EQ(status, 0) << output;
    // Two processes write to the same output and their lines may mix in any order, so only the
    // presence of each line is checked. The probe prints its role, and the master and the slave
    // then follow different branches.
    for (std::string line :
         {"role 1\n", "role 2\n", "LSMTree: 'Cannot use the LSMTree in the cluster mode.'\n", "stub: broadcast 1\n",
          "master ran\n", "stub: shutdown\n", "stub: refinement\n", "slave status 0\n"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
}

} // namespace
} // namespace Corvane::Cluster::Plugin
