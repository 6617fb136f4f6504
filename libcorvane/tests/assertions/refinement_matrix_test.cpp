/*
 * Repeats the random differential check under each combination of worker count, store type and
 * storage place. The options are set first and stay in force while the cases of all three models
 * run, and a folder private to the process holds the files of the disk runs.
 */
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "assertion_fixture.h"
#include "differential.h"
#include "lts/semantic_model.h"

namespace Corvane::Testing {
namespace {

// The differential check across the explorer configurations: workers 1, 2
// and 8, both stores, in memory and on disk. Long, so CI leaves it out.
struct Configuration {
    unsigned int workers;
    char const* store;
    bool disk;
};

class Matrix : public ::testing::TestWithParam<Configuration> {};

TEST_P(Matrix, AgreesWithTheReferenceInEveryConfiguration)
{
    Configuration const c = GetParam();
    // The process id keeps test processes that run at the same time out of each other's folder.
    std::filesystem::path const folder =
        std::filesystem::temp_directory_path() / ("corvane_assertions_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        OptionSetting const workers("refinement.bfs.workers", std::to_string(c.workers));
        OptionSetting const store("refinement.explorer.storage.type", c.store);
        // Memory runs keep the default (unset) path, which the option cannot be set back to.
        std::optional<OptionSetting> path;
        if (c.disk)
            path.emplace("refinement.storage.file.path", folder.string());
        OptionSetting const cache("refinement.storage.file.cache_size", "2G");
        for (auto kind : {SemanticModel::traces, SemanticModel::failures, SemanticModel::failures_divergences}) {
            // The seed depends on the model but not on the configuration, so each configuration
            // starts from the same random sequence.
            std::mt19937 random(97 + kind);
            for (int round = 0; round < 100; ++round) {
                SCOPED_TRACE("model " + std::to_string(kind) + ", round " + std::to_string(round));
                run_differential_case(random, kind);
                // Leaves only the loop over rounds, so the folder is still removed below. The
                // failure stays set, so each later model stops after one round.
                if (HasFailure())
                    break;
            }
        }
    }
    // Comes after the inner block, when the option settings that name the folder have ended.
    std::filesystem::remove_all(folder);
}

// Gives 3 * 2 * 2 = 12 configurations, with names such as 2WorkersLSMTreeDisk.
std::vector<Configuration> configurations()
{
    std::vector<Configuration> all;
    for (unsigned int workers : {1u, 2u, 8u})
        for (char const* store : {"BTree", "LSMTree"})
            for (bool disk : {false, true})
                all.push_back({workers, store, disk});
    return all;
}

INSTANTIATE_TEST_SUITE_P(RefinementAssertion, Matrix, ::testing::ValuesIn(configurations()), [](auto const& info) {
    return std::to_string(info.param.workers) + "Workers" + info.param.store + (info.param.disk ? "Disk" : "Memory");
});

} // namespace
} // namespace Corvane::Testing
