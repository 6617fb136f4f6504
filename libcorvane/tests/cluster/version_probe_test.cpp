/*
 * Checks how the MPICH family and version are worked out by running a version program and reading
 * its output. Most tests write a small script into a scratch folder, make it executable and probe
 * it, either directly by its path or by handing over the folder that is searched for it. The
 * result and the log text are then compared with what is expected, and one test probes an
 * installed MPICH instead.
 */
#include "cluster/plugin_loader.h"

#include "loader_fixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Corvane::Cluster::Plugin {
namespace {

using Testing::boost_path;
using Testing::ScratchFolder;

// Each row is the output of a version program and its exit status.
TEST(VersionProbe, FamilyAndVersionFromTheVersionProgram)
{
    struct Row {
        std::string name;
        std::string output;
        int status;
        std::pair<std::string, std::string> expected;
    };
    // The version number comes from the version line, while the configure line can change the
    // family: "MPICH Version: 3.1" with "--with-mvapich2" gives mvapich2 and still 3.1. Order
    // matters too, since a configure line that comes first does not make version 3.2 an mpich3.
    // The failing row prints good mpich3 output, so only its exit status of 3 can cause the
    // different result.
    std::vector<Row> const rows{
        {"mpich3", Testing::mpich3_output, 0, {"mpich3", "3.2"}},
        {"mpich2 from the version alone", "MPICH2 Version:\t1.4.1\n", 0, {"mpich2", "1.4.1"}},
        {"mpich2 from the configure line",
         "MPICH2 Version:\t1.3\nMPICH2 configure:\t--prefix=/opt/mpich2\n",
         0,
         {"mpich2", "1.3"}},
        {"mvapich2 from its version line", "MVAPICH2 Version:\t2.3\n", 0, {"mvapich2", "2.3"}},
        {"mvapich2 in the configure line",
         "MPICH Version:\t3.1\nMPICH configure:\t--with-mvapich2\n",
         0,
         {"mvapich2", "3.1"}},
        {"letter case is ignored", "mpich version:\t3.0.4\nmpich configure: --PREFIX=/MPICH\n", 0, {"mpich3", "3.0.4"}},
        {"MPICH 4 as Debian builds it", Testing::debian_mpichversion_output, 0, {"mpich4", "4.0.2"}},
        {"configure before version names only mvapich2",
         "MPICH configure:\t--prefix=/mpich\nMPICH Version:\t3.2\n",
         0,
         {"", "3.2"}},
        {"failing program", Testing::mpich3_output, 3, {"", ""}},
        {"unknown output", "Open MPI 4.1\n", 0, {"", ""}},
    };
    ScratchFolder folder;
    for (Row const& row : rows) {
        folder.write("mpichversion", Testing::version_script(row.output, row.status));
        // The probe starts the script as a program, so it needs the execute bit; the owner's write
        // bit stays set for the next row, which writes the same file.
        std::filesystem::permissions(folder.path() / "mpichversion", std::filesystem::perms::owner_all);
        std::ostringstream log;
        EXPECT_EQ(mpich_type_version(boost_path(folder.path() / "mpichversion"), log), row.expected) << row.name << "\n"
                                                                                                     << log.str();
    }
}

TEST(VersionProbe, LogsWhatItRanAndFound)
{
    ScratchFolder folder;
    folder.write("mpichversion", Testing::version_script(Testing::mpich3_output));
    std::filesystem::permissions(folder.path() / "mpichversion", std::filesystem::perms::owner_all);
    std::ostringstream log;
    EXPECT_EQ(name_of_plugin_to_load(boost_path(folder.path()), log), "mpich3");
    std::string const program = "\"" + (folder.path() / "mpichversion").string() + "\"";
    // The log is compared in full, so a change to its wording must be made here as well. Each line
    // is split at the colon and the tab stays with the second part, as in <MPICH Version, \t3.2>,
    // but the version reported at the end has no tab.
    EXPECT_EQ(log.str(), "Checking mpich version using " + program + "\nReturn code of " + program +
                             " is 0\nOutput is:\n" + Testing::mpich3_output +
                             "\nParsing mpich type and version\n"
                             "Found version line 'MPICH Version:\t3.2' <MPICH Version, \t3.2>\n"
                             "Found configure line 'MPICH configure:\t--prefix=/opt/mpich-3.2' "
                             "<MPICH configure, \t--prefix=/opt/mpich-3.2>\n"
                             "Found mpich variant=mpich3 version=3.2\n");
}

TEST(VersionProbe, SecondProgramNameAndNoProgram)
{
    ScratchFolder folder;
    std::ostringstream missing;
    EXPECT_EQ(name_of_plugin_to_load(boost_path(folder.path()), missing), "");
    // This text cannot match the message for mpich2version, where a 2 follows "mpich", so it shows
    // that the first name was tried too.
    EXPECT_NE(missing.str().find("mpichversion\" not found\n"), std::string::npos) << missing.str();
    EXPECT_TRUE(missing.str().ends_with("mpich2version\" not found\nNo mpichversion found\n")) << missing.str();

    folder.write("mpich2version", Testing::version_script("MPICH2 Version:\t1.4.1\n"));
    std::filesystem::permissions(folder.path() / "mpich2version", std::filesystem::perms::owner_all);
    std::ostringstream log;
    EXPECT_EQ(name_of_plugin_to_load(boost_path(folder.path()), log), "mpich2");
}

// A path with shell syntax is run as it is, never through a shell.
TEST(VersionProbe, ProgramPathIsNotInterpretedByAShell)
{
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path() / "a;touch pwned;b");
    folder.write("a;touch pwned;b/mpichversion", Testing::version_script(Testing::mpich3_output));
    std::filesystem::permissions(folder.path() / "a;touch pwned;b/mpichversion", std::filesystem::perms::owner_all);
    std::ostringstream log;
    EXPECT_EQ(name_of_plugin_to_load(boost_path(folder.path() / "a;touch pwned;b"), log), "mpich3") << log.str();
    // A shell would take the semicolons as command separators and run "touch pwned" in the current
    // directory, which is why the path here is relative. The mpich3 result above shows that the
    // script itself did run.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(VersionProbe, InstalledMpichIsItsOwnFamily)
{
    if (!std::filesystem::exists("/usr/bin/mpichversion"))
        GTEST_SKIP() << "MPICH is not installed";
    std::ostringstream log;
    auto const [family, version] = mpich_type_version("/usr/bin/mpichversion", log);
    EXPECT_EQ(family, "mpich4") << log.str();
    // The installed release is not fixed, so only the leading 4 is compared; an MPICH of another
    // major version would fail here.
    EXPECT_TRUE(version.starts_with("4")) << version;
}

TEST(VersionProbe, ListsPrintInAngleBrackets)
{
    std::ostringstream out;
    out << std::vector<std::string>{"a", "b c"} << std::vector<std::string>{};
    EXPECT_EQ(out.str(), "<a, b c><>");
}

} // namespace
} // namespace Corvane::Cluster::Plugin
