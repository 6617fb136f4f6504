#pragma once

// Finding and loading the cluster plug-in. When, and only when, the process was
// started by an MPI launcher, engine start-up finds the MPI installation through
// the launcher process, asks it for its family and version, loads its MPI
// libraries into the global symbol namespace, loads the plug-in built for that
// family and starts it. Engine shut-down unloads both again. What the plug-in
// does once started is its own business; the engine reaches it through the
// table of plugin_table.h.
//
// The loader keeps process-wide state without a lock: loading runs once under
// the engine's start-up lock and unloading at shut-down, and in between the
// state is only read.

#include <boost/filesystem/path.hpp>

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace Corvane::Cluster {
struct PluginTable;
}

namespace Corvane::Cluster::Plugin {

// The file name of every build of the plug-in.
inline constexpr char const* plugin_file_name = "libcorvane_mpi_cluster.so";

// Whether one of the variables that MPI launchers set is present.
bool running_under_mpi();

// The directory of the executable of the process that started this one (the
// launcher's process manager), written to the log. Panics when it cannot be read.
boost::filesystem::path current_mpi_binary_directory(std::ostream& log);

// Runs the installation's version program and reads its family and version
// from the output; either may be empty.
std::pair<std::string, std::string> mpich_type_version(boost::filesystem::path const& program, std::ostream& log);
// Reads the family and version from the output of a version program.
std::pair<std::string, std::string> parse_mpich_type_version(std::string const& output, std::ostream& log);

// The MPI family of the installation whose programs are in the binary
// directory; empty when it cannot be told.
std::string name_of_plugin_to_load(boost::filesystem::path const& binary_directory, std::ostream& log);

// Opens one MPI library (the path without ".so") with its symbols global.
bool load_dependent_library(boost::filesystem::path const& path, std::ostream& log);
// Opens the MPI libraries of a family installed under the prefix.
bool load_dependent_libraries(std::string const& family, boost::filesystem::path const& prefix, std::ostream& log);
// Opens the plug-in file, finds its table and calls its start entry. A plug-in
// that others could replace is refused: one writable by its group or by
// everyone, in such a folder, or where the file or any folder above it belongs
// to another user than root or the one running the program. The start-up
// entries end the process with status 1 after a refusal.
bool load_plugin(std::string const& file, int* argc, char*** argv, std::ostream& log);
// The whole attempt for one library directory and plug-in file name.
bool attempt_plugin_load(int* argc, char*** argv, boost::filesystem::path const& library_directory,
                         boost::filesystem::path const& plugin_file, std::ostream& log);
// The engine library's file, links resolved. Panics when the dynamic linker cannot say.
boost::filesystem::path engine_library_file();
// The directory that holds one subdirectory per plug-in build: two levels above
// the engine library's file.
boost::filesystem::path library_directory();
// The families of the plug-in builds in the library directory, in listing order.
std::vector<std::string> supported_families(boost::filesystem::path const& library_directory);

// The start-up entry: does nothing outside an MPI launcher, else loads the
// plug-in or ends the process with a report of what was found.
void load_relevant(int* argc, char*** argv);
// Loads the plug-in for the launcher's MPI installation from the library
// directory, or ends the process with a report of what was found.
void load_from_library_directory(boost::filesystem::path const& engine_library,
                                 boost::filesystem::path const& library_directory, int* argc, char*** argv);
// Stops and closes the plug-in, then the MPI libraries loaded for it.
void unload();
// The loaded plug-in's table; null when none is loaded.
PluginTable const* loaded();

// Writes "<a, b, c>".
std::ostream& operator<<(std::ostream& out, std::vector<std::string> const& items);

} // namespace Corvane::Cluster::Plugin
