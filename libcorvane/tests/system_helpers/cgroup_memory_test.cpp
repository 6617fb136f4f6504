/*
 * Checks how a memory limit and its usage are found from a process's group membership text and a
 * tree of control files. Each case in the table is laid out in a scratch folder that stands in for
 * the mount root, so the results don't depend on the machine's own groups. The folder path and the
 * membership text go to cgroup_memory_limit, whose answer is compared with the expected pair, or
 * with nullopt where no limit applies.
 */
#include "runtime/cgroup_memory.h"

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Corvane {
namespace {

struct Case {
    char const* name;
    std::vector<std::pair<std::string, std::string>> files; // under the mount root
    std::string membership; // text of /proc/self/cgroup
    std::optional<std::pair<std::uint64_t, std::uint64_t>> expected; // limit, usage
};

TEST(CgroupMemory, LimitOfTheProcessGroup)
{
    // Limit and usage must come from the same group. In the first case a/b says "max", so the
    // limit is 536870912 from a, and the usage is a's 100, not the 50 of a/b or the 1 of the root.
    std::vector<Case> const cases{
        {"version 2, tightest ancestor counts",
         {{"memory.current", "1"},
          {"a/memory.max", "536870912\n"},
          {"a/memory.current", "100\n"},
          {"a/b/memory.max", "max\n"},
          {"a/b/memory.current", "50\n"}},
         "0::/a/b\n",
         std::make_pair(536870912, 100)},
        {"version 2, own group tighter than parent",
         {{"a/memory.max", "2000"}, {"a/memory.current", "1"}, {"a/b/memory.max", "1000"}, {"a/b/memory.current", "7"}},
         "0::/a/b\n",
         std::make_pair(1000, 7)},
        {"version 2, container namespace sees its group as the root",
         {{"memory.max", "4294967296"}, {"memory.current", "300"}},
         "0::/\n",
         std::make_pair(4294967296, 300)},
        {"version 2, path not visible falls back to the root",
         {{"memory.max", "1073741824"}, {"memory.current", "0"}},
         "0::/../../elsewhere\n",
         std::make_pair(1073741824, 0)},
        {"version 2 without a limit", {{"a/memory.max", "max"}}, "0::/a\n", std::nullopt},
        {"version 1 memory controller",
         {{"memory/x/memory.stat", "cache 5\nhierarchical_memory_limit 2147483648\n"},
          {"memory/x/memory.limit_in_bytes", "9223372036854771712"},
          {"memory/x/memory.usage_in_bytes", "5000"}},
         "4:memory:/x\n3:cpu,cpuacct:/\n0::/\n",
         std::make_pair(2147483648, 5000)},
        {"version 1 unlimited",
         {{"memory/x/memory.limit_in_bytes", "9223372036854771712"}, {"memory/x/memory.usage_in_bytes", "1"}},
         "4:memory:/x\n0::/\n",
         std::nullopt},
        {"no membership", {}, "", std::nullopt},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::ScratchFolder root;
        for (auto const& [file, content] : c.files)
            root.write(file, content);
        std::optional<CgroupMemoryLimit> const limit = cgroup_memory_limit(c.membership, root.path().string());
        // A mismatch ends the whole test here, so c.expected holds a value whenever limit does
        // below.
        ASSERT_EQ(limit.has_value(), c.expected.has_value());
        if (limit) {
            EXPECT_EQ(limit->limit, c.expected->first);
            EXPECT_EQ(limit->usage, c.expected->second);
        }
    }
}

} // namespace
} // namespace Corvane
