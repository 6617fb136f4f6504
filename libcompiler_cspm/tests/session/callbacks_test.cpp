// The callbacks the bridge calls to make compiler objects: the order in which events are interned, the
// class and data of each process and compression, reference counts, fixed process arrays and failures
// kept on this side of the interface.
#include <functional>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compressions/prioritise.h"
#include "compressions/watchdog.h"
#include "csp/alphabetised_parallel_operator.h"
#include "csp/chaos_process.h"
#include "csp/event_set_prefix_process.h"
#include "csp/exception_operator.h"
#include "csp/generalised_parallel_operator.h"
#include "csp/hide_operator.h"
#include "csp/linked_parallel_operator.h"
#include "csp/nary_process.h"
#include "csp/prefix_process.h"
#include "csp/project_operator.h"
#include "csp/rename_operator.h"
#include "csp/run_process.h"
#include "csp/synchronising_external_choice_operator.h"
#include "csp/synchronising_interrupt_operator.h"
#include "cspm/csp_event_set.h"
#include "cspm/utf32_text.h"
#include "lts/operators/lazy_buffer_machine.h"
#include "processes/compressed_process.h"
#include "processes/lazy_buffer_process.h"
#include "processes/named_process.h"
#include "processes/operator_process.h"
#include "runtime/task.h"
#include "session_fixture.h"

namespace Corvane::ProcessCompiler::CSP::Testing {
namespace {

using ::testing::ElementsAre;
using Map = FixedArray<std::pair<unsigned int, unsigned int>>;

// Builds expected values for comparison. The result is a set, so the order in which ids are listed
// has no effect: set_of({5, 1, 3}) and set_of({1, 3, 5}) are equal.
BitSet set_of(std::initializer_list<unsigned int> ids)
{
    BitSet set;
    for (unsigned int id : ids)
        set.insert(id);
    return set;
}

// Unlike set_of, this keeps order and repeats. The array's size is fixed when it is made, so the
// pairs are assigned by index and not appended.
Map map_of(std::vector<std::pair<unsigned int, unsigned int>> const& pairs)
{
    Map map(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i)
        map[i] = pairs[i];
    return map;
}

// Ids are handed out as events are interned, and the first one a test interns gets 3. The tests
// that expect literal ids therefore depend on the exact order of the calls before them: an extra
// id() or compile call placed earlier shifts the numbers. GoogleTest makes a new fixture object
// for each test, so one test's calls do not count in another.
class Callbacks : public StubbedSession {
protected:
    // The flat callbacks take the session as an untyped pointer. The fixture keeps ownership; this
    // only lends it.
    void* s() { return session.get(); }
    // Two parallel event arrays of the names.
    std::vector<void*> events(std::vector<std::string> const& names)
    {
        // Making an event gives it no id; only compiling does. That is why a test can make its
        // arrays in any order and still observe the interning order of the callback it then calls.
        std::vector<void*> made;
        for (std::string const& name : names)
            made.push_back(event(name));
        return made;
    }
};

TEST_F(Callbacks, AnEventMapInternsEachSecondEventBeforeItsFirst)
{
    // The arrays are read in parallel, so the pairs are a with b, then c with a. The a in both
    // arrays shows that an event met again keeps its id.
    std::vector<void*> const first = events({"a", "c"}), second = events({"b", "a"});
    Map const map = session->compile_event_map(first.data(), second.data(), 2);
    // b is new first (3), then a (4); then a is known, c new (5).
    ASSERT_EQ(map.size(), 2u);
    // Pairs are stored as (first, second) although the second is interned first, so a with b gives
    // (4, 3).
    EXPECT_EQ(map[0], std::make_pair(4u, 3u));
    EXPECT_EQ(map[1], std::make_pair(5u, 4u));
    // With a count of 0 the arrays are not read, so null pointers are accepted.
    EXPECT_EQ(session->compile_event_map(nullptr, nullptr, 0).size(), 0u);
    // The pairs above used ids 3 to 5, so 6 is the next free one. It still has no event, so
    // neither the repeated a nor the empty call took an id.
    EXPECT_EQ(session->uncompile_event(6), nullptr) << "count 0 interns nothing";
}

TEST_F(Callbacks, AnEventArrayIsInternedInArrayOrderAndListedAscending)
{
    // The repeated z separates array positions from ids: x is at index 3 but gets id 5, since z
    // takes 3, y takes 4 and the second z takes nothing.
    std::vector<void*> const names = events({"z", "y", "z", "x"});
    BitSet const ids = session->compile_event_set(4, names.data());
    EXPECT_EQ(ids, set_of({3, 4, 5}));
    EXPECT_EQ(session->uncompile_event(3).get(), csp_event(names[0]));
    EXPECT_EQ(session->uncompile_event(5).get(), csp_event(names[3]));
    // Id 4 is left out, so the result must follow the given set and not everything interned. Id 1
    // was not interned by this test, yet it resolves to an event as well.
    std::unique_ptr<EventSet> const set = session->uncompile_event_set(set_of({5, 1, 3}));
    ASSERT_NE(dynamic_cast<CSPEventSet*>(set.get()), nullptr);
    // Asserted, not just expected, because the lines below index up to 2.
    ASSERT_EQ(set->size(), 3u);
    // The test made no event for id 1, so the session's own answer is the reference. The order is
    // by id, 1, 3, 5, however the set was written.
    EXPECT_EQ((*set)[0], session->uncompile_event(1));
    EXPECT_EQ((*set)[1].get(), csp_event(names[0]));
    EXPECT_EQ((*set)[2].get(), csp_event(names[3]));
}

// Ids go in the bridge's order of their events (the stub's: by text); ids with no event, which print
// as nothing, follow in the order given instead of stopping the program.
TEST_F(Callbacks, EventsGoInTheBridgesOrderAndIdsWithNoEventFollow)
{
    // Interned in reverse of their text order, z is 3, y is 4 and x is 5, so sorting by id instead
    // of by value would be noticed.
    std::vector<void*> const names = events({"z", "y", "x"});
    session->compile_event_set(3, names.data());
    EXPECT_THAT(session->events_in_value_order({3, 4, 5}), ElementsAre(5, 4, 3));
    // 0 comes first in the input but has no event, so it goes behind x (5) and z (3). 0 and 1000
    // then keep the order they were given in.
    EXPECT_THAT(session->events_in_value_order({0, 3, 1000, 5}), ElementsAre(5, 3, 0, 1000));
    EXPECT_TRUE(session->events_in_value_order({}).empty());
}

// Runs one table of cases through the same checks: each row calls a callback, and the loop
// compares the kind, the argument count and the data of the process it made.
TEST_F(Callbacks, EachProcessCallbackMakesItsClassWithNoReferenceHeld)
{
    std::vector<void*> const ab = events({"a", "b"}), cd = events({"c", "d"});
    // The ids are taken once, before any row runs. An interned event keeps its id, so the rows can
    // share these values whatever order they run in.
    unsigned int const a = id("a"), b = id("b"), c = id("c"), d = id("d");
    BitSet const set_ab = set_of({a, b});
    // Used only by rows that expect OperatorProcessKind, since the cast is unchecked. The
    // spelled-out return type keeps the result a reference; a deduced one would be the base class
    // by value and lose the derived operator that the comparisons need.
    auto operator_of = [](Process const& process) -> Operator const& {
        return *static_cast<OperatorProcess const&>(process).process_operator();
    };
    struct Row {
        char const* name;
        // Called inside the loop, so each process is made under its own row's trace and released
        // before the next one is made.
        std::function<void*()> make;
        std::uint8_t kind;
        // Compared only when the process is a CompilableProcess; for other classes the number is
        // not looked at.
        unsigned int arguments;
        // Checks the data the process was given. It is null where kind and argument count are all
        // there is to check.
        std::function<bool(Process const&)> kept;
    };
    // The counts differ between rows so that a fixed or swapped count shows. The run row passes 1
    // with the two-element array ab and expects {a}: the count decides how much is read.
    std::vector<Row> const rows = {
        {"prefix", [&] { return cspm_process_compiler_new_prefix(s(), ab[1]); }, PrefixProcessKind, 1,
         [&](Process const& p) { return static_cast<CSP::PrefixProcess const&>(p).event() == b; }},
        {"event-set prefix", [&] { return cspm_process_compiler_new_event_set_prefix(s(), ab.data(), 2); },
         EventSetPrefixProcessKind, 1,
         [&](Process const& p) { return static_cast<EventSetPrefixProcess const&>(p).events() == set_ab; }},
        {"chaos", [&] { return cspm_process_compiler_new_chaos(s(), ab.data(), 2); }, ChaosProcessKind, 0,
         [&](Process const& p) { return static_cast<ChaosProcess const&>(p).events() == set_ab; }},
        {"run", [&] { return cspm_process_compiler_new_run(s(), ab.data(), 1); }, RunProcessKind, 0,
         [&](Process const& p) { return static_cast<RunProcess const&>(p).events() == set_of({a}); }},
        {"external choice", [&] { return cspm_process_compiler_new_external_choice(s(), 3); },
         ExternalChoiceProcessKind, 3, nullptr},
        {"internal choice", [&] { return cspm_process_compiler_new_internal_choice(s(), 2); },
         InternalChoiceProcessKind, 2, nullptr},
        {"interleave", [&] { return cspm_process_compiler_new_interleave(s(), 4); }, InterleaveProcessKind, 4, nullptr},
        {"interrupt", [&] { return cspm_process_compiler_new_interrupt(s()); }, InterruptProcessKind, 2, nullptr},
        {"sequential composition", [&] { return cspm_process_compiler_new_sequential_composition(s()); },
         SequentialCompositionProcessKind, 2, nullptr},
        {"sliding choice", [&] { return cspm_process_compiler_new_sliding_choice(s()); }, SlidingChoiceProcessKind, 2,
         nullptr},
        {"hiding", [&] { return cspm_process_compiler_new_hiding(s(), ab.data(), 2); }, OperatorProcessKind, 1,
         [&](Process const& p) { return operator_of(p) == HideOperator(set_ab); }},
        {"project", [&] { return cspm_process_compiler_new_project(s(), ab.data(), 2); }, OperatorProcessKind, 1,
         [&](Process const& p) { return operator_of(p) == ProjectOperator(set_ab); }},
        {"exception", [&] { return cspm_process_compiler_new_exception(s(), ab.data(), 2); }, OperatorProcessKind, 2,
         [&](Process const& p) { return operator_of(p) == ExceptionOperator(set_ab); }},
        {"synchronising interrupt",
         [&] { return cspm_process_compiler_new_synchronising_interrupt(s(), ab.data(), 2); }, OperatorProcessKind, 2,
         [&](Process const& p) { return operator_of(p) == SynchronisingInterruptOperator(set_ab); }},
        {"generalised parallel", [&] { return cspm_process_compiler_new_generalised_parallel(s(), 3, ab.data(), 2); },
         OperatorProcessKind, 3,
         [&](Process const& p) { return operator_of(p) == GeneralisedParallelOperator(set_ab); }},
        {"synchronising external choice",
         [&] { return cspm_process_compiler_new_synchronising_external_choice(s(), 2, ab.data(), 2); },
         OperatorProcessKind, 2,
         [&](Process const& p) { return operator_of(p) == SynchronisingExternalChoiceOperator(set_ab); }},
        {"alphabetised parallel",
         [&] {
             // The alphabets are appended in process order: {a} for the first process, {c, d} for
             // the second. Their different sizes would reveal a swap or a wrong count.
             void* alphabets = cspm_process_compiler_new_set_sequence();
             cspm_process_compiler_set_event_seq_set(s(), alphabets, ab.data(), 1);
             cspm_process_compiler_set_event_seq_set(s(), alphabets, cd.data(), 2);
             return cspm_process_compiler_new_alphabetised_parallel(s(), 2, alphabets);
         },
         OperatorProcessKind, 2,
         [&](Process const& p) {
             // The list is ordered by process, so the same two sets the other way round would be a
             // different operator.
             return operator_of(p) == AlphabetisedParallelOperator({set_of({a}), set_of({c, d})});
         }},
        {"linked parallel", [&] { return cspm_process_compiler_new_linked_parallel(s(), ab.data(), cd.data(), 2); },
         OperatorProcessKind, 2,
         [&](Process const& p) {
             // Entry i joins ab[i] to cd[i], so the expected map is a with c and b with d.
             return operator_of(p) == LinkedParallelOperator(map_of({{a, c}, {b, d}}));
         }},
        {"rename", [&] { return cspm_process_compiler_new_rename(s(), ab.data(), cd.data(), 2); }, OperatorProcessKind,
         1,
         [&](Process const& p) {
             return operator_of(p) == RenameOperator(map_of({{a, c}, {b, d}}));
         }},
        {"lazy buffer",
         [&] { return cspm_process_compiler_new_lazy_buffer(s(), 2, ab.data(), cd.data(), 2, cd[0], nullptr); },
         LazyBufferProcessKind, 0,
         [&](Process const& p) {
             // The first 2 in the call is the capacity and the second the number of channels. The
             // full event is cd[0], which is c; the empty event is null and becomes id 0.
             auto const& buffer =
                 static_cast<LazyBufferMachine const&>(*static_cast<LazyBufferProcess const&>(p).machine());
             return buffer.full_event() == c && buffer.empty_event() == 0 && buffer.maximum_queue_size() == 2;
         }},
        {"compressed process",
         [&] {
             return cspm_process_compiler_new_compressed_process(s(), cspm_process_compiler_normalise_compression());
         },
         CompressedProcessKind, 1,
         [&](Process const& p) { return static_cast<CompressedProcess const&>(p).compression() == Normalise(); }},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // A cast from void* does not adjust the address, so the callbacks have to hand out a
        // pointer converted to Process*, not one to the derived class.
        auto* made = static_cast<Process*>(row.make());
        // A failed callback returns null and leaves its text to be taken, so the message here says
        // why the row failed.
        ASSERT_NE(made, nullptr) << callback_error();
        // Has to be read before the ProcessPtr below takes the first reference.
        EXPECT_EQ(made->reference_count(), 0);
        // Becomes the only owner, so the process is released at the end of each round, even when
        // an expectation fails.
        ProcessPtr const held(made);
        EXPECT_EQ(held->kind(), row.kind);
        if (auto const* compilable = dynamic_cast<CompilableProcess const*>(held.get())) {
            EXPECT_EQ(compilable->argument_count(), row.arguments);
        }
        if (row.kept) {
            EXPECT_TRUE(row.kept(*held));
        }
    }
}

TEST_F(Callbacks, ALazyBufferWithoutOptionalEventsHasFullAndEmptyIdsZero)
{
    std::vector<void*> const in = events({"in"}), out = events({"out"});
    ProcessPtr const buffer(static_cast<Process*>(
        cspm_process_compiler_new_lazy_buffer(s(), 3, in.data(), out.data(), 1, nullptr, nullptr)));
    ASSERT_NE(buffer, nullptr);
    auto const& machine = static_cast<LazyBufferMachine const&>(*static_cast<LazyBufferProcess&>(*buffer).machine());
    EXPECT_EQ(machine.full_event(), 0u);
    EXPECT_EQ(machine.empty_event(), 0u);
    auto const channels = machine.input_output_events();
    ASSERT_EQ(channels.size(), 1u);
    // The pair is (input, output), but the output is interned first, as in an event map: out gets
    // 3 and in gets 4.
    EXPECT_EQ(channels[0], std::make_pair(4u, 3u));
}

TEST_F(Callbacks, FixedArraysHoldTheirProcessesAndNamedProcessesStayWithTheSession)
{
    void* array = corvane_fixed_process_array_new(2);
    // An external choice of no processes takes no arguments, so it serves as a simple leaf here.
    auto* stop = static_cast<Process*>(cspm_process_compiler_new_external_choice(s(), 0));
    corvane_fixed_process_array_set_index(array, 0, stop);
    EXPECT_EQ(stop->reference_count(), 1);
    // Freeing deletes only a process nobody holds. With the array's reference in place the call
    // leaves the count at 1.
    process_compiler_process_free(stop);
    EXPECT_EQ(stop->reference_count(), 1) << "a process held by an array stays alive";

    // The cast goes through Process* first because that is the type behind the void*; going
    // straight to CompilableProcess* could give a wrong address.
    auto* choice =
        static_cast<CompilableProcess*>(static_cast<Process*>(cspm_process_compiler_new_internal_choice(s(), 2)));
    ProcessPtr const held(static_cast<Process*>(choice));
    void* name = cspm_process_compiler_new_csp_process_name(stub.new_handle("name", "P"));
    void* named = cspm_process_compiler_new_named_process(s(), name);
    // The name may be freed at once: the named process is still used, and found by the session,
    // afterwards.
    cspm_process_compiler_free_csp_process_name(name);
    // The first process name of the session has id 1, which the lookup on the next line uses.
    EXPECT_EQ(process_compiler_named_process_name(named), 1u);
    EXPECT_EQ(named, session->named_process_for_proc_name(1).get());
    corvane_fixed_process_array_set_index(array, 1, named);
    process_compiler_compilable_process_set_arguments(static_cast<Process*>(choice), array);
    // The array gives up its references here, so what remains on stop is the choice's. Freeing the
    // array after handing over the arguments is therefore the normal order.
    corvane_fixed_process_array_free(array);
    EXPECT_EQ(stop->reference_count(), 1) << "the choice keeps its own reference";
    EXPECT_EQ(choice->argument(0).get(), stop);
    EXPECT_EQ(choice->argument(1).get(), named);

    void* lone = cspm_process_compiler_new_interrupt(s());
    process_compiler_process_free(lone); // nothing holds it: deleted (LeakSanitizer)
    // Both free functions accept null and do nothing.
    process_compiler_process_free(nullptr);
    corvane_fixed_process_array_free(nullptr);
}

TEST_F(Callbacks, SharedCompressionsAndPrioritise)
{
    // These compressions are shared instances, so the same pointer comes back each time and the
    // test does not wrap it in an owning CompressionPtr, unlike the ones made below.
    EXPECT_EQ(cspm_process_compiler_chase_compression(), cspm_process_compiler_chase_compression());
    EXPECT_EQ(cspm_process_compiler_chase_compression(), Chase().get());
    EXPECT_EQ(cspm_process_compiler_weak_bisimulate_compression(), WeakBisimulate().get());

    std::vector<void*> const a = events({"a"}), b = events({"b"});
    void* levels = cspm_process_compiler_new_set_sequence();
    cspm_process_compiler_set_event_seq_set(s(), levels, a.data(), 1);
    cspm_process_compiler_set_event_seq_set(s(), levels, b.data(), 1);
    CompressionPtr const prioritise(static_cast<Compression*>(cspm_process_compiler_prioritise_compression(levels)));
    ASSERT_NE(prioritise, nullptr);
    // The first level holds ids 1 and 2 besides the given a, while later levels keep exactly what
    // they were given.
    EXPECT_EQ(static_cast<Prioritise&>(*prioritise).event_sets(),
              (std::vector<BitSet>{set_of({id("a"), 2, 1}), set_of({id("b")})}));

    void* pairs = cspm_process_compiler_new_event_pair_sequence();
    cspm_process_compiler_event_pair_sequence_push(s(), pairs, event("c"), event("d"));
    CompressionPtr const by_pairs(
        static_cast<Compression*>(cspm_process_compiler_partial_order_prioritise_compression(pairs)));
    EXPECT_EQ(static_cast<Prioritise&>(*by_pairs).pairs(),
              (std::vector<std::pair<unsigned int, unsigned int>>{{id("c"), id("d")}}));
    // For the pair (c, d) the push interns d and then c, so d's id is one lower.
    EXPECT_EQ(id("d"), id("c") - 1) << "the second event is interned first";

    // w and x get consecutive ids and signal the next one, which the check on signal's id below
    // relies on.
    std::vector<void*> const watched = events({"w", "x"});
    CompressionPtr const watchdog(static_cast<Compression*>(
        cspm_process_compiler_trace_watchdog_compression(s(), watched.data(), 2, event("signal"))));
    EXPECT_EQ(*watchdog, TraceWatchdog(set_of({id("w"), id("x")}), id("signal")));
    EXPECT_EQ(id("signal"), id("x") + 1) << "the set is interned before the event";
    // A count of 1 takes only w from the same array, and signal is already interned, so it keeps
    // its id.
    CompressionPtr const failures(static_cast<Compression*>(
        cspm_process_compiler_failure_watchdog_compression(s(), watched.data(), 1, event("signal"))));
    EXPECT_EQ(*failures, FailureWatchdog(set_of({id("w")}), id("signal")));
}

TEST_F(Callbacks, FailuresStayOnThisSideAndAreHandedOverAsText)
{
    // Nothing has failed yet, so no text is pending. Each later check takes the text it expects,
    // which keeps one failure from being mistaken for the next.
    EXPECT_EQ(callback_error(), "");
    // An empty prioritise is refused without touching a first level it does not have.
    EXPECT_EQ(cspm_process_compiler_prioritise_compression(cspm_process_compiler_new_set_sequence()), nullptr);
    EXPECT_EQ(callback_error(), "prioritise needs at least one set of events.");
    EXPECT_EQ(callback_error(), "") << "handed over once";

    // A constructor that throws: a buffer of capacity 0 needs a full event.
    std::vector<void*> const in = events({"in"}), out = events({"out"});
    // Both optional events are null, so capacity 0 has no full event to go with it. The exception
    // is turned into a null result and a text instead of crossing the interface.
    EXPECT_EQ(cspm_process_compiler_new_lazy_buffer(s(), 0, in.data(), out.data(), 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(callback_error(), "A buffer of capacity 0 needs a full event.");

    void* alphabets = cspm_process_compiler_new_set_sequence();
    cspm_process_compiler_set_event_seq_set(s(), alphabets, in.data(), 1);
    // Two processes need two alphabets, but only one was appended.
    EXPECT_EQ(cspm_process_compiler_new_alphabetised_parallel(s(), 2, alphabets), nullptr);
    EXPECT_EQ(callback_error(), "An alphabetised parallel of 2 processes was given 1 alphabets.");

    void* array = corvane_fixed_process_array_new(1);
    void* interrupt = cspm_process_compiler_new_interrupt(s());
    // A one-entry array has only index 0. The refused store takes no reference, so the interrupt
    // must be freed separately below.
    corvane_fixed_process_array_set_index(array, 1, interrupt);
    EXPECT_EQ(callback_error(), "Index 1 is beyond a process array of 1 entries.");
    process_compiler_process_free(interrupt);
    void* stop = cspm_process_compiler_new_external_choice(s(), 0);
    // The array's length of 1 is compared with the 0 arguments this process takes; its only entry
    // was never set.
    process_compiler_compilable_process_set_arguments(stop, array);
    EXPECT_EQ(callback_error(), "A process of 0 arguments was given 1.");
    process_compiler_process_free(stop);
    corvane_fixed_process_array_free(array);

    // A failure on another thread is that thread's.
    std::thread([] { EXPECT_EQ(corvane_callback_take_error(), nullptr); }).join();
}

TEST_F(Callbacks, TheTaskCallbackSetsTheStatusLine)
{
    Task* task = new Task("Evaluating process", nullptr, false);
    {
        // The inner scope ends the task when the wrapper is destroyed, so the status line is read
        // before that.
        AutoFinishingTask finishing(task);
        // The callback is given the address of the AutoFinishingTask, not of the Task it wraps,
        // yet the text appears on the Task. The numbers are processes first, then names.
        csp_process_expression_update_task(&finishing, 3, 1);
        EXPECT_EQ(task->get_status_line(), "Found 3 processes including 1 names");
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler::CSP::Testing
