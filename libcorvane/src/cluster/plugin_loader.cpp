// The part of the cluster plug-in loader that opens files: the MPI libraries,
// the plug-in and its table, and their closing. What is installed is examined
// in mpi_installation.cpp.

#include "cluster/plugin_loader.h"

#include <boost/filesystem/operations.hpp>

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <sstream>

#include "cluster/plugin_table.h"
#include "runtime/fatal_error.h"

#ifndef CORVANE_MULTIARCH
#define CORVANE_MULTIARCH "x86_64-linux-gnu"
#endif

namespace Corvane::Cluster::Plugin {
namespace {

namespace fs = boost::filesystem;

void* loaded_library = nullptr;
PluginTable const* loaded_plugin = nullptr;
std::vector<void*> loaded_dependent_libraries;

// Why the last file was refused; empty when none was. A refusal ends the
// process with this text rather than with the report of what was found.
std::string refusal;

// "user nobody (uid 65534)", or "uid 1234" for a number without a name.
std::string describe_user(uid_t user)
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return "user " + std::string(found->pw_name) + " (uid " + std::to_string(user) + ")";
    return "uid " + std::to_string(user);
}

// A file that others may replace must not run in this process: neither the file
// nor its directory may be writable by the group or the world. With
// `check_owners`, the file and every folder above it must also belong to root
// or to the user running the program, as whoever owns a folder can swap what
// is in it.
bool safely_placed(fs::path const& file, std::ostream& log, bool check_owners)
{
    boost::system::error_code error;
    fs::path const real = fs::canonical(file, error);
    if (error)
        return true; // the dynamic linker reports a missing file itself
    for (fs::path checked = real; !checked.empty(); checked = checked.parent_path()) {
        struct stat status {};
        if (stat(checked.c_str(), &status) != 0)
            continue;
        std::string reason;
        bool const nearest = checked == real || checked == real.parent_path();
        if (nearest && (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            reason = "is writable by its group or by everyone";
        else if (check_owners && status.st_uid != 0 && status.st_uid != getuid() && status.st_uid != geteuid())
            reason = "is owned by " + describe_user(status.st_uid) + ", neither root nor the user running this program";
        if (!reason.empty()) {
            std::ostringstream text;
            text << "Refusing to load " << file << " because " << checked << " " << reason;
            refusal = text.str();
            log << refusal << "\n";
            return false;
        }
        if (checked == checked.root_path())
            break;
    }
    return true;
}

// Ends the process after a refusal: the same on every process of the job, and
// with status 1, as an error of the installation and not of the program.
[[noreturn]] void end_refused()
{
    std::cout.flush();
    std::cerr << "Orvel is unable to continue. The following error was detected:\n" << refusal << std::endl;
    std::_Exit(1);
}

// Opens a library with its symbols global, so the plug-in loaded afterwards binds to them.
bool open_global(std::string const& file, std::ostream& log)
{
    if (file.find('/') != std::string::npos && !safely_placed(file, log, false))
        return false;
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) {
        log << "Failed to dlopen " << file << " due to " << dlerror() << "\n";
        return false;
    }
    loaded_dependent_libraries.push_back(handle);
    return true;
}

void close_dependent_libraries()
{
    for (void* library : loaded_dependent_libraries)
        dlclose(library);
    loaded_dependent_libraries.clear();
}

// MPICH 4 as Debian installs it: the libraries may sit in the multiarch folder
// or only be known to the dynamic linker by soname, and only libmpich is
// certain to exist (MPL and OPA are built into it).
bool load_mpich4_libraries(fs::path const& prefix, std::ostream& log)
{
    struct Library {
        char const* name;
        char const* soname;
        bool required;
    };
    std::array<Library, 4> const libraries{{{"libmpl", "libmpl.so", false},
                                            {"libopa", "libopa.so", false},
                                            {"libmpich", "libmpich.so.12", true},
                                            {"libmpichcxx", "libmpichcxx.so.12", false}}};
    for (Library const& library : libraries) {
        std::vector<fs::path> candidates{prefix / "lib" / library.name,
                                         prefix / "lib" / CORVANE_MULTIARCH / library.name};
        bool found = false;
        for (fs::path const& candidate : candidates) {
            boost::system::error_code error;
            if (!found && fs::exists(candidate.string() + ".so", error)) {
                if (!load_dependent_library(candidate, log))
                    return false;
                found = true;
            }
        }
        if (!found && !open_global(library.soname, log) && library.required)
            return false;
    }
    return true;
}

} // namespace

bool running_under_mpi()
{
    for (char const* variable : {"PMI_RANK", "MV2_COMM_WORLD_SIZE", "HYDI_CONTROL_FD", "MPICH_INTERFACE_HOSTNAME",
                                 "HYDRA_CONTROL_FD", "MPIR_CVAR_CH3_INTERFACE_HOSTNAME"}) {
        if (std::getenv(variable) != nullptr)
            return true;
    }
    return false;
}

bool load_dependent_library(fs::path const& path, std::ostream& log)
{
    return open_global(path.string() + ".so", log);
}

bool load_dependent_libraries(std::string const& family, fs::path const& prefix, std::ostream& log)
{
    if (family == "mpich4")
        return load_mpich4_libraries(prefix, log);
    if (family != "mpich2" && family != "mpich3" && family != "mvapich2")
        return false;
    for (char const* name : {"libmpl", "libopa", "libmpich", "libmpichcxx"}) {
        if (!load_dependent_library(prefix / "lib" / name, log))
            return false;
    }
    return true;
}

bool load_plugin(std::string const& file, int* argc, char*** argv, std::ostream& log)
{
    if (!safely_placed(file, log, true))
        return false;
    loaded_library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (loaded_library == nullptr) {
        log << "Failed to dlopen " << file << " due to " << dlerror() << "\n";
        return false;
    }
    loaded_plugin = static_cast<PluginTable const*>(dlsym(loaded_library, "cluster_plugin_info_table"));
    if (loaded_plugin == nullptr) {
        dlclose(loaded_library);
        loaded_library = nullptr;
        return false;
    }
    loaded_plugin->library_init(argc, argv);
    return true;
}

bool attempt_plugin_load(int* argc, char*** argv, fs::path const& library_directory, fs::path const& plugin_file,
                         std::ostream& log)
{
    fs::path const binary_directory = current_mpi_binary_directory(log);
    if (binary_directory.empty())
        return false;
    fs::path const prefix = binary_directory.parent_path();
    std::string const family = name_of_plugin_to_load(binary_directory, log);
    if (family.empty())
        return false;
    log << "Loading " << family << "\n";
    boost::system::error_code error;
    for (fs::directory_iterator entry(library_directory, error), end; !error && entry != end; entry.increment(error)) {
        if (!fs::is_directory(entry->path(), error))
            continue;
        fs::path const candidate = entry->path() / plugin_file;
        log << "Looking for " << candidate << "\n";
        if (!fs::is_regular_file(candidate, error) || !entry->path().filename().string().starts_with(family))
            continue;
        log << "Loading at " << candidate << "\n";
        if (load_dependent_libraries(family, prefix, log) && load_plugin(candidate.string(), argc, argv, log))
            return true;
        close_dependent_libraries();
        return false;
    }
    return false;
}

fs::path engine_library_file()
{
    Dl_info engine{};
    if (dladdr(reinterpret_cast<void*>(&load_relevant), &engine) == 0 || engine.dli_fname == nullptr)
        panic("Failed to find the location of libcorvane.");
    boost::system::error_code error;
    fs::path const library = fs::canonical(fs::absolute(engine.dli_fname), error);
    if (error)
        panic("Failed to find the location of libcorvane.");
    return library;
}

fs::path library_directory()
{
    return engine_library_file().parent_path().parent_path();
}

std::vector<std::string> supported_families(fs::path const& library_directory)
{
    std::vector<std::string> families;
    boost::system::error_code error;
    for (fs::directory_iterator entry(library_directory, error), end; !error && entry != end; entry.increment(error)) {
        if (fs::is_directory(entry->path(), error) && fs::is_regular_file(entry->path() / plugin_file_name, error)) {
            std::string const name = entry->path().filename().string();
            families.push_back(name.substr(0, name.find('-')));
        }
    }
    return families;
}

void load_from_library_directory(fs::path const& engine_library, fs::path const& library_directory, int* argc,
                                 char*** argv)
{
    std::ostringstream log;
    log << "Found libcorvane at " << engine_library << "\n";
    log << "Library dir is " << library_directory << "\n";
    std::string listed;
    for (std::string const& family : supported_families(library_directory))
        listed += (listed.empty() ? "" : ", ") + family;
    refusal.clear();
    if (!attempt_plugin_load(argc, argv, library_directory, plugin_file_name, log)) {
        if (!refusal.empty())
            end_refused();
        system_error("No supported MPI library was detected.\nOnly " + listed + " are supported.\n" + log.str() + "\n",
                     0);
    }
}

void load_relevant(int* argc, char*** argv)
{
    if (!running_under_mpi())
        return;
    fs::path const engine_library = engine_library_file();
    load_from_library_directory(engine_library, engine_library.parent_path().parent_path(), argc, argv);
}

void unload()
{
    if (loaded_plugin != nullptr) {
        loaded_plugin->library_exit();
        dlclose(loaded_library);
        loaded_plugin = nullptr;
        loaded_library = nullptr;
    }
    close_dependent_libraries();
}

PluginTable const* loaded()
{
    return loaded_plugin;
}

std::ostream& operator<<(std::ostream& out, std::vector<std::string> const& items)
{
    out << "<";
    for (std::size_t i = 0; i < items.size(); ++i)
        out << (i == 0 ? "" : ", ") << items[i];
    return out << ">";
}

} // namespace Corvane::Cluster::Plugin
