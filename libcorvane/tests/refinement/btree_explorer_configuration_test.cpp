/*
 * Checks that an explorer configuration takes its values from the global options at construction
 * and keeps them afterwards. The test sets several options, builds a configuration, resets the
 * options and only then compares, so a getter that read the options late would return defaults. A
 * second configuration, built after the reset, shows the default values.
 */
#include <string>

#include <gtest/gtest.h>

#include "refinement/btree_explorer_configuration.h"
#include "runtime/options.h"

namespace Corvane {
namespace {

TEST(BTreeExplorerConfiguration, ReadsTheOptionsOnceWhenMade)
{
    struct Setting {
        char const* name;
        char const* value;
    };
    Setting const settings[] = {{"refinement.bfs.workers", "3"},
                                {"refinement.storage.file.path", "/a,/b"},
                                {"refinement.storage.file.cache_size", "2G"},
                                {"refinement.explorer.storage.type", "LSMTree"},
                                {"refinement.track_history", "off"}};
    // Setting an option returns an empty string on success, so a rejected value is reported with
    // the option's name.
    for (Setting const& setting : settings)
        ASSERT_EQ(Options::set_value(setting.name, setting.value), "") << setting.name;
    BTreeExplorerConfiguration const configuration;
    for (Setting const& setting : settings)
        Options::reset_value(setting.name);

    EXPECT_EQ(configuration.bfs_workers(), 3u);
    EXPECT_EQ(configuration.disk_cache_path(), "/a,/b");
    // The G suffix is decimal: 2G is 2 * 10^9, not 2^31.
    EXPECT_EQ(configuration.file_cache_size(), 2000000000u);
    EXPECT_EQ(configuration.next_level_storage_type(), StorageType::LSMTree);
    EXPECT_FALSE(configuration.track_counterexamples());

    BTreeExplorerConfiguration const defaults;
    EXPECT_EQ(defaults.disk_cache_path(), "");
    EXPECT_EQ(defaults.next_level_storage_type(), StorageType::Default);
    EXPECT_TRUE(defaults.track_counterexamples());
    EXPECT_GT(defaults.bfs_workers(), 0u);
}

} // namespace
} // namespace Corvane
