// The part of the cluster plug-in loader that looks at the MPI installation:
// where the launcher's programs are, and which family and version of MPICH they
// belong to. Loading is in plugin_loader.cpp.

#include "cluster/plugin_loader.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/filesystem/operations.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <sstream>

#include "runtime/fatal_error.h"
#include "runtime/process.h"

namespace Corvane::Cluster::Plugin {
namespace {

using boost::algorithm::icontains;
using boost::algorithm::istarts_with;

// Cuts at every colon and keeps the blanks: "MPICH Version: 3.2" gives "MPICH Version" and " 3.2",
// which is why the version is trimmed afterwards.
std::vector<std::string> split_at_colons(std::string const& line)
{
    std::vector<std::string> parts;
    boost::algorithm::split(parts, line, [](char c) { return c == ':'; });
    return parts;
}

// "MPICH Version: 3.2" and its MVAPICH2 and MPICH2 forms. Version 1.4.1 is
// MPICH2 and version 4 is MPICH 4 whatever the configure line says.
void read_version_line(std::string const& line, std::string& family, std::string& version, std::ostream& log)
{
    std::vector<std::string> const parts = split_at_colons(line);
    if (parts.size() >= 2) {
        version = boost::algorithm::trim_copy(parts[1]);
        if (version == "1.4.1")
            family = "mpich2";
        else if (istarts_with(line, "MPICH Version:") && version.starts_with('4'))
            family = "mpich4";
    }
    log << "Found version line '" << line << "' " << parts << "\n";
}

// "MPICH configure: <arguments>": the arguments name the family, with the help
// of the version already read.
void read_configure_line(std::string const& line, std::string& family, std::string const& version, std::ostream& log)
{
    std::vector<std::string> const parts = split_at_colons(line);
    if (parts.size() >= 2) {
        std::string const& arguments = parts[1];
        // "mpich" also matches inside "mpich2", so those tests ask for the major version too:
        // arguments naming mpich2 with version 3.2 fail the second test and give mpich3. While no
        // version has been read, only mvapich2 can be recognised here.
        if (icontains(arguments, "mvapich2"))
            family = "mvapich2";
        else if (icontains(arguments, "mpich2") && version.starts_with('1'))
            family = "mpich2";
        else if (icontains(arguments, "mpich") && version.starts_with('3'))
            family = "mpich3";
        else if (icontains(arguments, "mpich") && version.starts_with('4'))
            family = "mpich4";
    }
    log << "Found configure line '" << line << "' " << parts << "\n";
}

} // namespace

// Finds the directory through the /proc link of the parent process, so it relies on the launcher
// being the direct parent. Symbolic links are resolved first, which makes the result the directory
// where the executable really lies. Failure at either step panics.
boost::filesystem::path current_mpi_binary_directory(std::ostream& log)
{
    std::string const link = "/proc/" + std::to_string(getppid()) + "/exe";
    char target[2048];
    // readlink writes no terminating null, so one byte of the buffer is held back for it.
    ssize_t const length = readlink(link.c_str(), target, sizeof target - 1);
    if (length < 0)
        panic("Could not get path to parent process");
    target[length] = '\0';
    boost::system::error_code error;
    boost::filesystem::path const executable = boost::filesystem::canonical(target, error);
    if (error)
        panic("Could not get path to parent process");
    boost::filesystem::path const directory = executable.parent_path();
    log << "Parent process is: " << target << "\n";
    log << "MPI Binary Directory is: " << directory << "\n";
    return directory;
}

// Reads lines until both values are known; what is not found stays empty. "MPICH Version: 3.2"
// sets only the version, and a later configure line mentioning mpich then gives the family mpich3.
std::pair<std::string, std::string> parse_mpich_type_version(std::string const& output, std::ostream& log)
{
    log << "Parsing mpich type and version\n";
    std::string family;
    std::string version;
    std::istringstream lines(output);
    std::string line;
    // "MPICH Version: 4.1" settles both values at once, so its configure line is never read.
    while ((version.empty() || family.empty()) && std::getline(lines, line)) {
        if (version.empty() && (istarts_with(line, "MPICH Version:") || istarts_with(line, "MVAPICH2 Version:") ||
                                istarts_with(line, "MPICH2 Version:")))
            read_version_line(line, family, version, log);
        else if (family.empty() && (istarts_with(line, "MPICH configure:") || istarts_with(line, "MPICH2 configure:")))
            read_configure_line(line, family, version, log);
        // This comes after the version line has been read, so it overrides the family chosen
        // there: an MVAPICH2 version of 1.4.1 first gives mpich2 and ends as mvapich2.
        if (istarts_with(line, "MVAPICH2 Version:"))
            family = "mvapich2";
    }
    log << "Found mpich variant=" << family << " version=" << version << "\n";
    return {family, version};
}

// The program runs directly, without a shell, so nothing in its path is interpreted.
std::pair<std::string, std::string> mpich_type_version(boost::filesystem::path const& program, std::ostream& log)
{
    auto const [wait_status, output] = output_of_command({program.string()});
    // A normal exit is reduced to its exit code. Death by a signal or a negative status keeps its
    // raw value, which is not zero, so it counts as a failure below.
    int const status = wait_status >= 0 && WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : wait_status;
    log << "Return code of " << program << " is " << status << "\n";
    log << "Output is:\n" << output << "\n";
    // A failed program gives two empty strings, and its output is logged but not parsed.
    if (status != 0)
        return {};
    return parse_mpich_type_version(output, log);
}

// The first program that exists decides: its family is returned even when empty, and the second
// name is then not tried. An empty result means that no family was recognised.
std::string name_of_plugin_to_load(boost::filesystem::path const& binary_directory, std::ostream& log)
{
    for (char const* name : {"mpichversion", "mpich2version"}) {
        boost::filesystem::path const program = binary_directory / name;
        boost::system::error_code error;
        // With the error code, a path that cannot be examined counts as not found instead of
        // throwing.
        if (boost::filesystem::exists(program, error)) {
            log << "Checking mpich version using " << program << "\n";
            return mpich_type_version(program, log).first;
        }
        log << program << " not found\n";
    }
    log << "No mpichversion found\n";
    return "";
}

} // namespace Corvane::Cluster::Plugin
