#include "runtime/cgroup_memory.h"

#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/classification.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace Corvane {

namespace {

namespace fs = std::filesystem;

// Limits at or above this are the kernel's way of saying "no limit" (version 1
// reports a page-rounded 2^63 - 1).
constexpr std::uint64_t unlimited = std::uint64_t{1} << 62;

// The first whole number in the file; nothing when it is missing or holds
// another word (version 2 writes "max").
std::optional<std::uint64_t> read_number(fs::path const& file)
{
    std::ifstream in(file);
    std::uint64_t number = 0;
    if (!(in >> number))
        return std::nullopt;
    return number;
}

// The value of one "key value" line of a memory.stat file.
std::optional<std::uint64_t> read_stat(fs::path const& file, std::string const& key)
{
    std::ifstream in(file);
    std::string name;
    std::uint64_t number = 0;
    while (in >> name >> number) {
        if (name == key)
            return number;
    }
    return std::nullopt;
}

// The group's own folder under the mount, or the mount itself when the path is
// not visible there (a container with its own control group namespace sees its
// group as the root).
fs::path group_folder(fs::path const& mount, std::string const& group)
{
    fs::path folder = mount / fs::path(group).relative_path();
    std::error_code error;
    if (group.empty() || !fs::is_directory(folder, error))
        return mount;
    return folder;
}

std::optional<CgroupMemoryLimit> version_1_limit(fs::path const& mount, std::string const& group)
{
    fs::path const folder = group_folder(mount, group);
    // The hierarchical limit already takes the ancestors into account.
    std::optional<std::uint64_t> limit = read_stat(folder / "memory.stat", "hierarchical_memory_limit");
    if (!limit)
        limit = read_number(folder / "memory.limit_in_bytes");
    if (!limit || *limit >= unlimited)
        return std::nullopt;
    return CgroupMemoryLimit{*limit, read_number(folder / "memory.usage_in_bytes").value_or(0)};
}

std::optional<CgroupMemoryLimit> version_2_limit(fs::path const& mount, std::string const& group)
{
    // The group's folder and every ancestor up to the mount: each one's limit applies.
    std::vector<fs::path> folders{mount};
    if (group_folder(mount, group) != mount) {
        for (fs::path const& element : fs::path(group).relative_path())
            folders.push_back(folders.back() / element);
    }
    std::optional<CgroupMemoryLimit> tightest;
    for (fs::path const& folder : folders) {
        std::optional<std::uint64_t> const limit = read_number(folder / "memory.max");
        if (limit && *limit < unlimited && (!tightest || *limit < tightest->limit))
            tightest = CgroupMemoryLimit{*limit, read_number(folder / "memory.current").value_or(0)};
    }
    return tightest;
}

} // namespace

std::optional<CgroupMemoryLimit> cgroup_memory_limit(std::string const& membership, std::string const& mount_root)
{
    fs::path const mount(mount_root);
    std::optional<std::string> version_1_group;
    std::optional<std::string> version_2_group;
    std::istringstream lines(membership);
    std::string line;
    // Each line is "hierarchy:controllers:path"; version 2 has hierarchy 0 and no controllers.
    while (std::getline(lines, line)) {
        auto const first = line.find(':');
        auto const second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        std::string const hierarchy = line.substr(0, first);
        std::string const controllers = line.substr(first + 1, second - first - 1);
        std::string const path = line.substr(second + 1);
        if (hierarchy == "0" && controllers.empty()) {
            version_2_group = path;
            continue;
        }
        std::vector<std::string> names;
        boost::split(names, controllers, boost::is_any_of(","));
        for (std::string const& name : names) {
            if (name == "memory")
                version_1_group = path;
        }
    }
    // A memory controller on a version 1 hierarchy is not on the version 2 one.
    if (version_1_group)
        return version_1_limit(mount / "memory", *version_1_group);
    if (version_2_group)
        return version_2_limit(mount, *version_2_group);
    return std::nullopt;
}

std::optional<CgroupMemoryLimit> current_cgroup_memory_limit()
{
    std::ifstream in("/proc/self/cgroup");
    std::stringstream membership;
    membership << in.rdbuf();
    return cgroup_memory_limit(membership.str(), "/sys/fs/cgroup");
}

} // namespace Corvane
