/*
 * Tests a buffer whose states are queues of channel indices: a channel's input event appends its
 * index, and the output event of the front channel removes it. Most tests share three helpers:
 * buffer makes a two-channel machine of capacity 2, after walks a machine from its root along a
 * list of events, and offered reads what a state allows while checking that its initials and
 * acceptance agree. The rest covers the optional full and empty signal events, the limits on
 * capacity at construction and on loading, the number of reachable states, and archiving.
 */
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/binary_archive.h"
#include "lts/operators/enumerate.h"
#include "lts/operators/lazy_buffer_machine.h"
#include "operator_fixtures.h"
#include "runtime/archive_input.h"
#include "runtime/exception.h"

namespace Corvane::Testing {
namespace {

constexpr unsigned int full = 6;
constexpr unsigned int empty = 7;

using Channels = FixedArray<std::pair<unsigned int, unsigned int>>;

Channels channels(std::vector<std::pair<unsigned int, unsigned int>> const& pairs)
{
    Channels result(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i)
        result[i] = pairs[i];
    return result;
}

// A signal event of 0 means that the buffer has no such signal.
boost::intrusive_ptr<LazyBufferMachine> buffer(unsigned int full_event = 0, unsigned int empty_event = 0)
{
    return new LazyBufferMachine(channels({{a, b}, {c, d}}), 2, full_event, empty_event);
}

// Walks the buffer from its root along the events, each of which must be offered exactly once.
std::unique_ptr<Node> after(LazyBufferMachine const& machine, std::vector<unsigned int> const& events)
{
    std::unique_ptr<Node> state = machine.root_node();
    auto accessor = machine.new_accessor(Machine::transitions_property);
    for (unsigned int event : events) {
        accessor->setup_for_node(*state);
        accessor->setup_for_event(event);
        EXPECT_TRUE(accessor->has_current_after()) << "event " << event;
        // The function returns a node, so it cannot use ASSERT_TRUE, which needs a void function;
        // the early return keeps current_after from being read where there is none.
        if (!accessor->has_current_after())
            return state;
        std::unique_ptr<Node> next = accessor->current_after().clone();
        accessor->advance_after();
        EXPECT_FALSE(accessor->has_current_after());
        state = std::move(next);
    }
    return state;
}

// The events the state offers, in cursor order, checked against its initials and acceptance.
std::vector<unsigned int> offered(LazyBufferMachine const& machine, Node const& state)
{
    auto accessor = machine.new_accessor(Machine::transitions_property | Machine::min_acceptances_property);
    accessor->setup_for_node(state);
    std::vector<unsigned int> events;
    BitSet as_set;
    for (; accessor->has_current_after(); accessor->advance_after()) {
        events.push_back(accessor->current_after_event());
        as_set.insert(events.back());
    }
    EXPECT_EQ(accessor->initials(), as_set);
    // The buffer makes no internal choice, so its one minimal acceptance is everything the state
    // offers.
    EXPECT_EQ(acceptances_of(*accessor), std::vector<BitSet>{as_set});
    return events;
}

TEST(LazyBufferMachine, QueuesInputsAndOffersTheFrontOutput)
{
    auto machine = buffer();
    struct Case {
        std::vector<unsigned int> performed;
        std::vector<unsigned int> offered;
        std::vector<unsigned int> contents;
    };
    // The contents are channel indices, front first. Inputs are offered in channel order, followed
    // by the front's output. After a, c the queue {0, 1} is at capacity 2, so with no full event
    // both inputs vanish and b alone is left; b then frees a place and brings d to the front.
    Case const cases[] = {
        {{}, {a, c}, {}},           {{a}, {a, c, b}, {0}}, {{a, c}, {b}, {0, 1}}, {{a, c, b}, {a, c, d}, {1}},
        {{c, a, d, b}, {a, c}, {}},
    };
    for (auto const& row : cases) {
        std::unique_ptr<Node> state = after(*machine, row.performed);
        EXPECT_EQ(offered(*machine, *state), row.offered) << row.performed.size();
        EXPECT_EQ(machine->events_in_buffer(*state), row.contents) << row.performed.size();
    }
    EXPECT_EQ(machine->alphabet(true), (BitSet{a, b, c, d}));
    // Events beyond the event table, or of no channel, lead nowhere.
    auto accessor = machine->new_accessor(Machine::transitions_property);
    std::unique_ptr<Node> root = machine->root_node();
    // b is an output, and the root's queue is empty, so it is not possible yet.
    for (unsigned int event : {b, 1000u}) {
        accessor->setup_for_node(*root);
        accessor->setup_for_event(event);
        EXPECT_FALSE(accessor->has_current_after()) << event;
    }
}

TEST(LazyBufferMachine, SignalEventsAtTheEdges)
{
    auto with_full = buffer(full);
    // With a full event, inputs stay possible at capacity: the third input leads out of the queues
    // to an overflow state that reports no contents and only repeats full.
    std::unique_ptr<Node> overflow = after(*with_full, {a, c, a});
    EXPECT_EQ(offered(*with_full, *overflow), std::vector<unsigned int>{full});
    EXPECT_TRUE(*after(*with_full, {a, c, a, full, full}) == *overflow);
    EXPECT_TRUE(with_full->events_in_buffer(*overflow).empty());
    EXPECT_EQ(with_full->alphabet(false), (BitSet{a, b, c, d, full}));

    auto with_empty = buffer(0, empty);
    std::unique_ptr<Node> root = with_empty->root_node();
    // The empty event comes after the inputs and loops on the empty queue.
    EXPECT_EQ(offered(*with_empty, *root), (std::vector<unsigned int>{a, c, empty}));
    EXPECT_TRUE(*after(*with_empty, {empty}) == *root);
    EXPECT_EQ(with_empty->alphabet(false), (BitSet{a, b, c, d, empty}));
}

// A capacity of 0 is refused unless a full event says what an input does.
TEST(LazyBufferMachine, CapacityZeroNeedsAFullEvent)
{
    EXPECT_THROW(LazyBufferMachine(channels({{a, b}}), 0, 0, 0), Exception);
    boost::intrusive_ptr<LazyBufferMachine> machine(new LazyBufferMachine(channels({{a, b}}), 0, full, 0));
    // No queue can hold anything here, so the input a goes straight to the overflow state, and b
    // is offered in neither state.
    std::unique_ptr<Node> root = machine->root_node();
    EXPECT_EQ(offered(*machine, *root), std::vector<unsigned int>{a});
    EXPECT_EQ(offered(*machine, *after(*machine, {a})), std::vector<unsigned int>{full});
}

// Node shapes grow with the square of the capacity, so scripts and archives
// may not ask for more than the bound: construction says so, and a load refuses it.
TEST(LazyBufferMachine, CapacityIsBounded)
{
    unsigned int const bound = LazyBufferMachine::maximum_capacity;
    boost::intrusive_ptr<LazyBufferMachine> largest(new LazyBufferMachine(channels({{a, b}}), bound, 0, 0));
    // The bound + 1 entries match the queue lengths from 0 to the bound.
    EXPECT_EQ(largest->node_packed_array_fields().size(), bound + 1u);
    // The last two values wrap to 0 when 2 or 1 is added in 32 bits, so a bound check that rests
    // on such a sum would let them through.
    for (unsigned int capacity : {bound + 1, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        try {
            LazyBufferMachine(channels({{a, b}}), capacity, full, 0);
            ADD_FAILURE() << capacity << " was accepted";
        } catch (Exception const& error) {
            EXPECT_THAT(error.what(), ::testing::HasSubstr("at most " + std::to_string(bound)));
        }
    }

    MachinePtr machine = buffer(full, empty);
    std::string bytes = Testing::save_binary(machine);
    // The capacity is followed by the full and the empty event, 4 bytes each.
    std::size_t const at = bytes.size() - 12;
    // Confirms that the offset really finds the capacity of 2 before the bytes are overwritten, so
    // that a change in the layout fails here.
    ASSERT_EQ(Testing::read_at<std::uint32_t>(bytes, at), 2u);
    for (std::uint32_t capacity : {bound + 1, 0xFFFFFFFFu}) {
        std::memcpy(bytes.data() + at, &capacity, sizeof capacity);
        Testing::IgnoreLeaks ignore;
        try {
            Testing::load_binary<MachinePtr>(bytes);
            ADD_FAILURE() << capacity << " was loaded";
        } catch (ArchiveError const& error) {
            EXPECT_THAT(error.what(), ::testing::HasSubstr("Corvane::LazyBufferMachine"));
            EXPECT_THAT(error.what(), ::testing::HasSubstr(std::to_string(capacity)));
        }
    }
}

// Three channels of capacity 3: 1 + 3 + 9 + 27 queues.
TEST(LazyBufferMachine, EnumeratesEveryQueue)
{
    // Without signal events no overflow state is added to the 40 queues.
    boost::intrusive_ptr<LazyBufferMachine> machine(new LazyBufferMachine(channels({{a, b}, {c, d}, {8, 9}}), 3, 0, 0));
    MachinePtr enumerated =
        Enumerate(TracesModel::instance(), machine, *machine->root_node()).apply(false, false, nullptr);
    ASSERT_NE(enumerated, nullptr);
    EXPECT_EQ(enumerated->view_as_tabular_enumerated_machine()->state_count(), 40u);
}

TEST(LazyBufferMachine, RoundTripsThroughArchives)
{
    MachinePtr machine = buffer(full, empty);
    auto loaded = Testing::load_binary<MachinePtr>(Testing::save_binary(machine));
    auto* copy = dynamic_cast<LazyBufferMachine*>(loaded.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->maximum_queue_size(), 2u);
    EXPECT_EQ(copy->full_event(), full);
    EXPECT_EQ(copy->empty_event(), empty);
    auto const pairs = copy->input_output_events();
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1], std::make_pair(c, d));
    // c then a gives the queue {1, 0}, so d is the front output. The queue is at capacity, yet a
    // and c are still offered because the copy has kept its full event.
    EXPECT_EQ(offered(*copy, *after(*copy, {c, a})), (std::vector<unsigned int>{a, c, d}));
}

} // namespace
} // namespace Corvane::Testing
