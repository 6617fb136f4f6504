#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Corvane {

// The memory limit of the control group the process runs in (a container's
// limit, a systemd slice's), with the memory already charged to it.
struct CgroupMemoryLimit {
    std::uint64_t limit = 0;
    std::uint64_t usage = 0;
};

// Reads the limit for the membership text of /proc/self/cgroup from the control
// group file systems mounted at `mount_root` (version 1 memory controller under
// "<root>/memory", version 2 under the root itself). The tightest limit of the
// process's group and its ancestors counts. Nothing when no limit is set.
std::optional<CgroupMemoryLimit> cgroup_memory_limit(std::string const& membership, std::string const& mount_root);

// The limit of the running process, as above for /proc/self/cgroup and /sys/fs/cgroup.
std::optional<CgroupMemoryLimit> current_cgroup_memory_limit();

} // namespace Corvane
