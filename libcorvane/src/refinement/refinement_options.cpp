/*
 * Defines the refinement options and the checks on text given for them. Each check answers with an
 * empty string to accept the text and otherwise with the message that refuses it. The handles are
 * namespace-scope objects, so the options are registered as these are initialised, in the order
 * they stand here. The checks are mostly independent, but the cache's minimum is worked out from
 * the current worker count.
 */
#include "refinement/refinement_options.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "cluster/process_role.h"
#include "runtime/byte_quantity.h"
#include "runtime/option_text.h"
#include "runtime/system_resources.h"

namespace Corvane {
namespace {

std::string storage_type_check(std::string const& text)
{
    StorageType type{};
    if (!read_whole_option_text(text, type))
        return could_not_parse_message;
    // A role other than 0 counts as cluster mode. The role is read when the check runs, not when
    // the store is built.
    if (type == StorageType::LSMTree && Cluster::current_process_role() != 0)
        return "Cannot use the LSMTree in the cluster mode.";
    return "";
}

std::string positive_count_check(std::string const& text)
{
    unsigned int count = 0;
    if (!read_whole_option_text(text, count))
        return could_not_parse_message;
    // Zero parses as a count, so it needs this test of its own.
    return count == 0 ? "Must be greater than 0." : "";
}

// Each worker keeps an outgoing table of at least a thousand states for every worker: the explorer's
// memory and the time to set it up grow with the square of the count (256 workers hold 65,536 tables),
// and more workers than the machine's hardware threads only take turns.
std::string worker_count_check(std::string const& text)
{
    std::string const message = positive_count_check(text);
    if (!message.empty())
        return message;
    unsigned int count = 0;
    // The result can be ignored: positive_count_check has already parsed the same text into the
    // same type.
    read_whole_option_text(text, count);
    // The maximum itself is accepted: 256 passes, 257 is refused.
    if (count > maximum_worker_count)
        return (boost::format("Must be at most %1%: each worker keeps a buffer for every worker, so memory and "
                              "set-up time grow with the square of the count.") %
                maximum_worker_count)
            .str();
    return "";
}

std::string disk_path_check(std::string const& text)
{
    if (text.empty())
        return "The path cannot be empty.";
    // The answer of the file handle check is passed on as this check's own; the folders named in
    // the text are not looked at here.
    return file_handle_limit_is_ok();
}

// Every worker needs a share of the cache: 250 MB each.
std::string cache_size_check(std::string const& text)
{
    // The minimum follows the worker count in force when this check runs, so the order in which
    // the two options are set matters.
    unsigned int const workers = Options::value<unsigned int>("refinement.bfs.workers");
    // 16 workers need 4,000,000,000 bytes and 256 need 64,000,000,000; the second does not fit in
    // 32 bits.
    auto const minimum = static_cast<std::uint64_t>(static_cast<double>(workers) * 250000000.0);
    std::optional<std::uint64_t> const bytes = parse_whole_bytes_quantity(text);
    if (!bytes)
        return could_not_parse_message;
    if (*bytes >= minimum)
        return "";
    // Shown in units of 1e9 bytes, fractions included: 3 workers give a minimum of 0.75GB.
    return (boost::format("Too little memory specified for the in-memory cache. The minimum is %1%GB.") %
            (static_cast<double>(minimum) / 1e9))
        .str();
}

} // namespace

unsigned int default_worker_count(unsigned int hardware_threads)
{
    // The cap keeps the default within what worker_count_check accepts: 12 threads give 12
    // workers, 384 give 256.
    return hardware_threads == 0 ? 4 : std::min(hardware_threads, maximum_worker_count);
}

Option<StorageType> const next_level_storage_type_option = Options::add_option<StorageType>(
    "refinement.explorer.storage.type", StorageType::Default, "The storage type to use for next-level state storage.",
    {StorageType::Default, StorageType::BTree, StorageType::LSMTree}, storage_type_check, false, false);

// The hardware is asked once, when this handle is initialised. cache_size_check looks the option
// up by this name, so the two strings must stay the same.
Option<unsigned int> const worker_count_option = Options::add_option<unsigned int>(
    "refinement.bfs.workers", default_worker_count(hardware_thread_count()), "The number of workers to use for a BFS.",
    {}, worker_count_check, false, false);

Option<Flag> const track_history =
    Options::add_option<Flag>("refinement.track_history", Flag::on, "", {Flag::on, Flag::off}, {}, false, false);

Option<std::string> const temporary_file_path = Options::add_option<std::string>(
    "refinement.storage.file.path", "",
    "A comma-separated list of paths to use for disk-based temporary storage during refinement checks.", {},
    disk_path_check, false, false);

Option<std::string> const file_cache_bytes =
    Options::add_option<std::string>("refinement.storage.file.cache_size", "90%",
                                     "If using the disk store, gives the amount of memory to use as a in-memory cache.",
                                     {}, cache_size_check, false, false);

// Shares the check for positive counts, so 0 is refused but no upper limit is set here.
Option<unsigned int> const desired_counterexample_count = Options::add_option<unsigned int>(
    "refinement.desired_counterexample_count", 1, "The number of counterexamples to generate if an assertion fails.",
    {}, positive_count_check, false, false);

} // namespace Corvane
