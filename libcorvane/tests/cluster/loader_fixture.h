#pragma once

// Fake MPI installations and plug-in folders for the loader tests.

#include "../system_helpers/scratch_folder.h"

#include <boost/filesystem/path.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace Corvane::Testing {

// The loader takes Boost's paths.
inline boost::filesystem::path boost_path(std::filesystem::path const& path)
{
    return path.string();
}

// Version program output as Debian's MPICH 4 prints it (shortened).
inline std::string const debian_mpichversion_output =
    "MPICH Version:    \t4.0.2\n"
    "MPICH Release date:\tThu Apr  7 12:34:45 CDT 2022\n"
    "MPICH Device:    \tch4:ucx\n"
    "MPICH configure: \t--build=x86_64-linux-gnu --prefix=/usr --with-device=ch4:ucx --with-pm=hydra\n";

inline std::string const mpich3_output = "MPICH Version:\t3.2\nMPICH configure:\t--prefix=/opt/mpich-3.2\n";

// A version program that prints the output and ends with the status.
inline std::string version_script(std::string const& output, int status = 0)
{
    return "#!/bin/sh\ncat <<'END'\n" + output + "END\nexit " + std::to_string(status) + "\n";
}

// A scratch folder laid out as an MPI installation under "prefix" (a launcher
// "bin/sh", the version program, the four libraries in "lib") and a library
// directory "libs" with the stand-in plug-in in one subdirectory per name.
class FakeCluster {
public:
    FakeCluster(std::string const& version_output, std::vector<std::string> const& plugin_folders)
    {
        namespace fs = std::filesystem;
        fs::create_directories(prefix() / "bin");
        fs::create_directories(prefix() / "lib");
        fs::copy_file("/bin/sh", prefix() / "bin" / "sh");
        install_program("mpichversion", version_script(version_output));
        for (char const* library : {"libmpl.so", "libopa.so", "libmpich.so", "libmpichcxx.so"})
            fs::copy_file(STUB_MPI_LIBRARY, prefix() / "lib" / library);
        for (std::string const& folder : plugin_folders) {
            fs::create_directories(libraries() / folder);
            fs::copy_file(STUB_PLUGIN, libraries() / folder / "libcorvane_mpi_cluster.so");
        }
    }

    std::filesystem::path prefix() const { return scratch_.path() / "prefix"; }
    std::filesystem::path libraries() const { return scratch_.path() / "libs"; }

    void install_program(std::string const& name, std::string const& content) const
    {
        scratch_.write("prefix/bin/" + name, content);
        std::filesystem::permissions(prefix() / "bin" / name, std::filesystem::perms::owner_all);
    }

private:
    ScratchFolder scratch_;
};

} // namespace Corvane::Testing
