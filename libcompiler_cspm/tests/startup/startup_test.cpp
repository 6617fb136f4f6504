// Start-up of the CSPM session library: its options, the evaluator's configuration and its hand-over to
// the bridge, and a shut-down after which the process goes on.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <boost/program_options/errors.hpp>
#include <gtest/gtest.h>

#include "cspm/flat_interface.h"
#include "cspm/library.h"
#include "native/evaluator_configuration.h"
#include "stand_ins.h"

namespace Corvane::ProcessCompiler::CSP {
namespace {

// Checks the library's start-up from options through to a running evaluator and back down. Most
// tests set process-wide options or build argument lists and read the configuration computed from
// them, without starting anything; the last one starts the library, evaluates on its threads and
// shuts it down. Options outlive a test, so a test that sets one puts it back. The helper counts
// this process's threads as the entries of /proc/self/task, which ties the file to Linux.
size_t thread_count()
{
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

TEST(Startup, TheOptionsAreRegisteredWithTheirDefaultsAndDescriptions)
{
    Options::OptionInformation const* heap = Options::option_information("cspm.evaluator_heap_size");
    // Stops the test here if the option is not registered, since the lines below read through the
    // pointer.
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->default_value, "");
    EXPECT_EQ(heap->description, "Suggested heap size for the evaluator.");
    EXPECT_TRUE(heap->allowed_values.empty());
    EXPECT_FALSE(heap->requires_reload);
    EXPECT_TRUE(heap->requires_restart);
    Options::OptionInformation const* traces = Options::option_information("cspm.evaluator.record_stack_traces");
    ASSERT_NE(traces, nullptr);
    EXPECT_EQ(traces->default_value, "off");
    EXPECT_EQ(traces->description, "Allows the evaluator to emit stack traces when errors are found.");
    EXPECT_EQ(traces->allowed_values, (std::vector<std::string>{"off", "on"}));
    EXPECT_TRUE(traces->requires_reload);
    EXPECT_FALSE(traces->requires_restart);
    // The typed option objects must agree with the registry read by name above.
    EXPECT_EQ(evaluator_heap_size_option.value(), "");
    EXPECT_EQ(record_stack_traces_option.value(), Flag::off);
}

TEST(Startup, TheHeapSizeIsAtLeast4096BytesOrUnset)
{
    std::string const refusal = "Too little memory specified for the evaluator. The minimum is 4096 bytes.";
    EXPECT_EQ(Options::set_value("cspm.evaluator_heap_size", "4096"), "");
    EXPECT_EQ(Options::set_value("cspm.evaluator_heap_size", "4095"), refusal);
    // A value is read whole: no quantity at all, or one followed by more, is no value.
    EXPECT_EQ(Options::set_value("cspm.evaluator_heap_size", "nonsense"), "Could not parse the value.");
    EXPECT_EQ(Options::set_value("cspm.evaluator_heap_size", "8192abc"), "Could not parse the value.");
    // The three refused values have left the last accepted one in place.
    EXPECT_EQ(evaluator_heap_size_option.value(), "4096");
    // The empty value is exempt from the minimum: it unsets the size, and also restores the
    // default for later tests.
    EXPECT_EQ(Options::set_value("cspm.evaluator_heap_size", ""), "");
    EXPECT_EQ(evaluator_heap_size_option.value(), "");
}

TEST(Startup, TheConfigurationReadsTheOptionThenTheCommandLine)
{
    char program[] = "checker", heap[] = "--cspm-evaluator-heap-size", size[] = "2GB", other[] = "--other";
    char* arguments[] = {program, other, heap, size, nullptr};
    int count = 4;
    char** argv = arguments;
    EvaluatorConfiguration configuration = evaluator_configuration(&count, &argv, 16);
    // Units are decimal: 2GB is 2,000,000,000 bytes, not 2^31. An unknown argument such as --other
    // is passed over.
    EXPECT_EQ(configuration.heap_size, 2000000000u);
    // The last argument is the number of hardware threads; workers follow it up to 8, so 16 gives
    // 8 and the 4 below gives 4.
    EXPECT_EQ(configuration.worker_threads, 8u);
    EXPECT_EQ(configuration.evaluation_stack_size, 100000000u);
    EXPECT_FALSE(configuration.install_signal_handlers);
    // The arguments are read but not removed, so the same list can serve the calls that follow.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(evaluator_configuration(&count, &argv, 4).worker_threads, 4u);

    // The option wins over the command line: 1MB is used although the list still says 2GB.
    ASSERT_EQ(Options::set_value("cspm.evaluator_heap_size", "1MB"), "");
    EXPECT_EQ(evaluator_configuration(&count, &argv, 4).heap_size, 1000000u);
    // Without an argument list the size is 0, even with the option still set to 1MB.
    EXPECT_EQ(evaluator_configuration(nullptr, nullptr, 4).heap_size, 0u);
    // Must come before the next cases, where a set option would hide what the command line gives.
    Options::reset_value("cspm.evaluator_heap_size");

    // A heap size that does not read as a quantity suggests none.
    char nonsense[] = "plenty";
    char* unreadable[] = {program, heap, nonsense, nullptr};
    int three = 3;
    char** argv3 = unreadable;
    EXPECT_EQ(evaluator_configuration(&three, &argv3, 4).heap_size, 0u);

    char* missing_value[] = {program, heap, nullptr};
    int two = 2;
    char** argv2 = missing_value;
    EXPECT_THROW(evaluator_configuration(&two, &argv2, 4), boost::program_options::error);
}

// Under an address-space limit the evaluation stacks together take a quarter of it at most: smaller
// stacks (16 MiB at least) and, when even those do not fit, fewer workers.
TEST(Startup, AnAddressSpaceLimitFitsTheEvaluationStacks)
{
    struct Case {
        std::uint64_t limit;
        std::uint32_t workers;
        std::uint64_t stack;
    };
    // With 16 hardware threads, a limit of 1,000,000,000 leaves 250,000,000 for stacks, or
    // 31,250,000 for each of 8 workers. A limit of 200,000,000 leaves 50,000,000; an eighth is
    // below 16 MiB, so 2 workers get 25,000,000 each. At 40,000,000 the quarter is smaller than
    // one minimum stack, and a single worker with 16 MiB remains.
    for (Case const& c : std::vector<Case>{
             {100000000000, 8, 100000000}, // room enough: as without a limit
             {1000000000, 8, 31250000},
             {200000000, 2, 25000000},
             {40000000, 1, 16777216},
         }) {
        EvaluatorConfiguration const configuration = evaluator_configuration(nullptr, nullptr, 16, c.limit);
        EXPECT_EQ(configuration.worker_threads, c.workers) << c.limit;
        EXPECT_EQ(configuration.evaluation_stack_size, c.stack) << c.limit;
    }
}

TEST(Startup, InitHandsTheConfigurationToTheBridgeAndExitLeavesNoThreadBehind)
{
    // Counted before the start, since the check at the end asks for exactly this number again.
    size_t threads = thread_count();
    library_init(nullptr, nullptr);
    CSPMBridge::EvaluatorConfiguration bridge = CSPMBridge::evaluatorConfiguration();
    EXPECT_EQ(bridge.evaluationStackSize, 100000000u);
    // The worker count depends on the machine, so its bounds are checked instead of a value.
    EXPECT_GE(bridge.workerThreads, 1u);
    EXPECT_LE(bridge.workerThreads, 8u);
    EXPECT_EQ(bridge.heapSize, 0u);
    cspm_handle session = cspm_new_session(0);
    EXPECT_EQ(cspm_session_load_file_from_string(session, U"a.csp", U"f(n) = if n == 0 then 0 else f(n - 1)\n"), 0u);
    // A deep evaluation on an evaluation thread, watched for cancellation by another thread.
    int32_t kind = -1;
    void* assertion = nullptr;
    cspm_handle value = nullptr;
    ASSERT_EQ(cspm_session_process_interactive_statement(nullptr, session, U"f(100000)", &kind, &assertion, &value),
              0u);
    cspm_handle thread = cspm_session_new_threaded(session);
    CSPMBridge::Testing::TestCanceller never;
    cspm_char* text = nullptr;
    EXPECT_EQ(cspm_session_thread_evaluate_value(thread, value, &never, &text), 0u);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u32string(text), U"0");
    // The text belongs to the caller and is released with free, not with the handle calls used
    // below.
    std::free(text);
    // The value, the thread handle and the session are released while the library still runs; the
    // exit comes after them.
    cspm_free_stable_pointer(value);
    cspm_free_stable_pointer(thread);
    cspm_free_session(session);
    library_exit();
    EXPECT_EQ(thread_count(), threads);
}

} // namespace
} // namespace Corvane::ProcessCompiler::CSP
