/*
 * Throws memory failures with a readable request and size, and names the tightest of the
 * address-space, control-group and machine limits for such messages.
 */
#include "runtime/out_of_memory.h"

#include <unistd.h>

#include <utility>

#include "runtime/address_space.h"
#include "runtime/byte_quantity.h"
#include "runtime/cgroup_memory.h"

namespace Corvane {

OutOfMemoryError::OutOfMemoryError(std::string what) : message_(std::move(what))
{}

void throw_out_of_memory(char const* request, std::uint64_t bytes)
{
    throw OutOfMemoryError(std::string("Out of memory: could not ") + request + " " + format_bytes(bytes));
}

std::string memory_limit_description()
{
    std::uint64_t const machine =
        static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    std::optional<std::uint64_t> const address_space = address_space_limit();
    std::optional<CgroupMemoryLimit> const group = current_cgroup_memory_limit();
    // Without a group limit the machine's figure stands in, so it cannot win the comparison by
    // itself. Ties go to the address space first, then the group: with both at 2GB on a 24GB
    // machine, the ulimit text is returned.
    std::uint64_t const group_limit = group ? group->limit : machine;
    if (address_space && *address_space <= group_limit && *address_space <= machine)
        return "the address-space limit (ulimit -v) of " + format_bytes(*address_space);
    if (group && group->limit <= machine)
        return "the memory limit of its control group of " + format_bytes(group->limit);
    return "the " + format_bytes(machine) + " of memory of the machine";
}

} // namespace Corvane
