#pragma once

// The folders and built files a test program reads, found when it runs rather than compiled in.
// A test's compile command then names no absolute path, so that the compiler cache serves a clone
// of the tree at another path (a CI clone) from what a developer's build left. The test CMake
// function corvane_test_paths defines each path macro as a call of corvane_source_path or
// corvane_build_path with a path relative to the source or the build tree; every test target
// that uses it includes this header first (-include).
//
// The build tree is the nearest folder above the running program that holds CMakeCache.txt, and
// the source tree is the one that cache names. A program moved out of its build tree stops with a
// message saying so.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

namespace corvane_test_paths {

[[noreturn]] inline void stop(std::string const& message) {
    std::fprintf(stderr, "corvane tests: %s\n", message.c_str());
    std::abort();
}

inline std::filesystem::path const& build_root() {
    static std::filesystem::path const root = [] {
        std::error_code error;
        std::filesystem::path const program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error)
            stop("cannot read /proc/self/exe: " + error.message());
        for (std::filesystem::path folder = program.parent_path();; folder = folder.parent_path()) {
            if (std::filesystem::exists(folder / "CMakeCache.txt"))
                return folder;
            if (folder == folder.root_path() || folder.empty())
                stop(program.string() + " is not inside a build tree (no CMakeCache.txt above it)");
        }
    }();
    return root;
}

inline std::filesystem::path const& source_root() {
    static std::filesystem::path const root = [] {
        std::ifstream cache(build_root() / "CMakeCache.txt");
        std::string const key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
        for (std::string line; std::getline(cache, line);)
            if (line.compare(0, key.size(), key) == 0)
                return std::filesystem::path(line.substr(key.size()));
        stop((build_root() / "CMakeCache.txt").string() + " names no source tree");
    }();
    return root;
}

// The path under `root`, kept for the program's life: one pointer per path, so that the callers
// may hold and compare it as they would a string literal.
inline char const* kept_path(std::filesystem::path const& root, char const* relative) {
    static std::mutex mutex;
    static std::map<std::string, std::string> paths;
    std::string const path = *relative ? (root / relative).lexically_normal().string() : root.string();
    std::lock_guard<std::mutex> const lock(mutex);
    return paths.try_emplace(path, path).first->second.c_str();
}

} // namespace corvane_test_paths

inline char const* corvane_source_path(char const* relative) {
    return corvane_test_paths::kept_path(corvane_test_paths::source_root(), relative);
}

inline char const* corvane_build_path(char const* relative) {
    return corvane_test_paths::kept_path(corvane_test_paths::build_root(), relative);
}
