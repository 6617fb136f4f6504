/*
 * Checks the refinement options that the library registers at load: their records, the texts their
 * validators accept or refuse, and how the smallest cache size depends on the worker count. Values
 * go in as text through Options::set_value, which answers with an empty string on success and a
 * message on refusal, and are read back through option objects such as worker_count_option. The
 * tests share one registry, so a test that sets a value puts the default back before it ends. The
 * last test reaches the same validators from command line switches.
 */
#include "refinement/refinement_options.h"
#include "runtime/options.h"
#include "runtime/system_resources.h"

#include <boost/program_options.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Corvane {
namespace {

// Expected answer both for a text that does not read as the option's type and for one that is
// missing from the allowed list.
std::string const not_parsed = "Could not parse the value.";

// The engine's ten options as the library registers them at load.
TEST(EngineOptions, DefaultsDescriptionsAndAllowedValuesAfterLoading)
{
    // An option's record as it should stand after loading. An empty allowed list means that the
    // record names no allowed texts, as for the worker count.
    struct Row {
        std::string name;
        std::string default_value;
        std::string description;
        std::vector<std::string> allowed;
    };
    // The order counts: the lists are compared as vectors, so a record that named off before on
    // would fail.
    std::vector<std::string> const on_off{"on", "off"};
    // The expected worker count is computed rather than written down, because it depends on the
    // machine that runs the test.
    std::vector<Row> const rows{
        {"refinement.explorer.storage.type",
         "Default",
         "The storage type to use for next-level state storage.",
         {"Default", "BTree", "LSMTree"}},
        {"refinement.bfs.workers",
         std::to_string(default_worker_count(hardware_thread_count())),
         "The number of workers to use for a BFS.",
         {}},
        {"refinement.track_history", "on", "", on_off},
        {"refinement.storage.file.path",
         "",
         "A comma-separated list of paths to use for disk-based temporary storage during refinement checks.",
         {}},
        {"refinement.storage.file.cache_size",
         "90%",
         "If using the disk store, gives the amount of memory to use as a in-memory cache.",
         {}},
        {"refinement.desired_counterexample_count",
         "1",
         "The number of counterexamples to generate if an assertion fails.",
         {}},
        {"refinement.storage.file.compressor",
         "Default",
         "The type of additional compression to use on blocks that are sent to disk.",
         {"None", "Default", "LZ4", "Zip"}},
        {"refinement.storage.file.checksum", "off", "Compute and verify checksums for data that is sent to disk.",
         on_off},
        {"refinement.storage.compressor",
         "Default",
         "The type of compression to use for block-level storage during checks.",
         {"Default", "DefaultHigh", "LZ4", "LZ4HC", "Zip"}},
        {"refinement.cluster.homogeneous", "off", "Forces Orvel to assume the nodes are homogeneous.", on_off},
    };
    for (Row const& row : rows) {
        Options::OptionInformation const* information = Options::option_information(row.name);
        // An assertion, not an expectation, because the checks below dereference the pointer.
        ASSERT_NE(information, nullptr) << row.name;
        EXPECT_EQ(information->default_value, row.default_value) << row.name;
        EXPECT_EQ(information->description, row.description) << row.name;
        EXPECT_EQ(information->allowed_values, row.allowed) << row.name;
        EXPECT_FALSE(information->requires_reload) << row.name;
        EXPECT_FALSE(information->requires_restart) << row.name;
    }
    // These typed reads give the defaults only while no value is set, so they rely on the other
    // tests resetting what they set.
    EXPECT_EQ(worker_count_option.value(), default_worker_count(hardware_thread_count()));
    EXPECT_EQ(track_history.value(), Flag::on);
    EXPECT_EQ(temporary_file_path.value(), "");
    EXPECT_EQ(desired_counterexample_count.value(), 1u);
}

// A thread count of 0 stands for an unknown machine and gives 4 workers; 6 passes through
// unchanged, and 1024 is cut down to the maximum.
TEST(EngineOptions, WorkerCountDefaultsToFourWhenTheSystemCannotTell)
{
    EXPECT_EQ(default_worker_count(0), 4u);
    EXPECT_EQ(default_worker_count(6), 6u);
    EXPECT_EQ(default_worker_count(1024), maximum_worker_count);
}

TEST(EngineOptions, ValidatorsRefuseWithTheirMessages)
{
    // An empty message means that the text must be accepted.
    struct Row {
        std::string name;
        std::string text;
        std::string message;
    };
    // The rows work at the edges of each rule. For the worker count, 0 and 257 are refused but 256
    // passes, and a trailing blank is allowed while trailing letters are not. The two compressor
    // options have different lists: None passes only for the file store, LZ4HC only for block
    // storage.
    std::vector<Row> const rows{
        {"refinement.bfs.workers", "0", "Must be greater than 0."},
        {"refinement.bfs.workers", "x2", not_parsed},
        // Values are read whole.
        {"refinement.bfs.workers", "1e1", not_parsed},
        {"refinement.bfs.workers", "2 ", ""},
        {"refinement.bfs.workers", "256", ""},
        {"refinement.bfs.workers", "257",
         "Must be at most 256: each worker keeps a buffer for every worker, so memory and set-up time grow with the "
         "square of the count."},
        {"refinement.bfs.workers", "100000",
         "Must be at most 256: each worker keeps a buffer for every worker, so memory and set-up time grow with the "
         "square of the count."},
        {"refinement.desired_counterexample_count", "0", "Must be greater than 0."},
        {"refinement.desired_counterexample_count", "3 and more", not_parsed},
        {"refinement.storage.file.cache_size", "abc", not_parsed},
        {"refinement.storage.file.cache_size", "90%%", not_parsed},
        {"refinement.storage.file.cache_size", "8GBx", not_parsed},
        {"refinement.storage.file.cache_size", "8000000000000abc", not_parsed},
        {"refinement.explorer.storage.type", "BTree x", not_parsed},
        {"refinement.storage.file.path", "", "The path cannot be empty."},
        {"refinement.explorer.storage.type", "LSMTree", ""}, // no plug-in: a single process
        {"refinement.explorer.storage.type", "lsmtree", not_parsed},
        {"refinement.storage.file.compressor", "DefaultHigh", not_parsed},
        {"refinement.storage.file.compressor", "LZ4HC", not_parsed},
        {"refinement.storage.file.compressor", "lz4", not_parsed},
        {"refinement.storage.file.compressor", "None", ""},
        {"refinement.storage.compressor", "None", not_parsed},
        {"refinement.storage.compressor", "LZ4HC", ""},
        {"refinement.track_history", "true", not_parsed},
        {"refinement.storage.file.checksum", "true", not_parsed},
        {"refinement.cluster.homogeneous", "true", not_parsed},
        {"refinement.cluster.homogeneous", "on", ""},
    };
    for (Row const& row : rows) {
        EXPECT_EQ(Options::set_value(row.name, row.text), row.message) << row.name << " = '" << row.text << "'";
        // Resetting after each row keeps the rows independent. Otherwise the accepted 256 workers
        // would still be in force when later rows are checked, and the worker count takes part in
        // checking a cache size.
        Options::reset_value(row.name);
    }
}

// The minimum works out at 0.25GB for each worker: 3 workers need 0.75GB, 4 need 1GB and 8 need
// 2GB. The validator reads the worker count when a cache size is set, so the worker count has to
// be set first.
TEST(EngineOptions, CacheSizeMinimumFollowsTheWorkerCountInForce)
{
    std::string const cache = "refinement.storage.file.cache_size";
    ASSERT_EQ(Options::set_value("refinement.bfs.workers", "4"), "");
    // Just under the 1GB that 4 workers need; the exact minimum is accepted below.
    EXPECT_EQ(Options::set_value(cache, "999MB"),
              "Too little memory specified for the in-memory cache. The minimum is 1GB.");
    EXPECT_EQ(Options::set_value(cache, "1GB"), "");
    // The option holds the text as it was given, not a number of bytes.
    EXPECT_EQ(file_cache_bytes.value(), "1GB");
    // A text that is no quantity is not a quantity of 0 bytes.
    EXPECT_EQ(Options::set_value(cache, "lots"), not_parsed);
    // With 3 workers the limit is no whole number of gigabytes, so this also checks that the
    // message prints the fraction.
    ASSERT_EQ(Options::set_value("refinement.bfs.workers", "3"), "");
    EXPECT_EQ(Options::set_value(cache, "0.7GB"),
              "Too little memory specified for the in-memory cache. The minimum is 0.75GB.");
    // Eight workers raise the minimum to 2GB, so the same 1GB that passed under four is now
    // refused.
    ASSERT_EQ(Options::set_value("refinement.bfs.workers", "8"), "");
    EXPECT_EQ(Options::set_value(cache, "1GB"),
              "Too little memory specified for the in-memory cache. The minimum is 2GB.");
    Options::reset_value(cache);
    Options::reset_value("refinement.bfs.workers");
}

// Switches apply in name order, so the workers given beside a cache size count.
TEST(EngineOptions, CommandLineWorkersApplyBeforeTheCacheSize)
{
    namespace po = boost::program_options;
    // The cache size is given first on purpose. Since refinement-bfs-workers sorts before
    // refinement-storage-file-cache-size, the 5 workers are in force when 1GB is checked, and 5 x
    // 0.25GB gives the 1.25GB in the message.
    std::vector<std::string> const arguments{"--refinement-storage-file-cache-size", "1GB", "--refinement-bfs-workers",
                                             "5"};
    po::variables_map variables;
    po::store(po::command_line_parser(arguments).options(Options::setup_command_line_options()).run(), variables);
    // The answer is the validator's message with the name of the refused switch in front.
    EXPECT_EQ(Options::process_command_line_options(variables),
              "refinement-storage-file-cache-size: Too little memory specified for the in-memory cache. The minimum "
              "is 1.25GB.");
    // The workers were applied before the cache size was refused and stay applied, so they have to
    // be reset here. The refused cache size left nothing to undo.
    EXPECT_EQ(worker_count_option.value(), 5u);
    Options::reset_value("refinement.bfs.workers");
}

} // namespace
} // namespace Corvane
