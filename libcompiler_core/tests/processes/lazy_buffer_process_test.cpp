/*
 * Checks the names, printed forms, steps and equality of lazy buffer processes. The fixture
 * compiles six events and pairs four of them into two channels. The tests build buffers over these
 * channels, move them on by visiting their transitions, and compare the text. The last test sets a
 * buffer against a machine process at the same machine and node.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "process_fixtures.h"
#include "processes/lazy_buffer_process.h"
#include "support/test_session.h"

namespace Corvane::ProcessCompiler {
namespace {

using Pairs = FixedArray<std::pair<unsigned int, unsigned int>>;

using Testing::NoNames;

// Events a, b, c, d, full and empty are 2 to 7; the channels are (a, b) and (c, d).
struct LazyBufferProcessTest : testing::Test {
    LazyBufferProcessTest()
    {
        // The order of the words fixes the ids that the channels and the tests use as plain
        // numbers.
        for (char const* word : {"a", "b", "c", "d", "full", "empty"})
            session.compile_event(Testing::word_event(word));
        channels[0] = {2, 3};
        channels[1] = {4, 5};
    }

    std::string description(Process const& process)
    {
        // The printer must be gone before the text is read, as it may still hold a last piece.
        std::ostringstream text;
        {
            SessionPrinter printer(text, &session);
            process.pretty_print_operator_description(printer);
        }
        return text.str();
    }

    // The process after the event, which it must offer.
    ProcessPtr after(ProcessPtr const& process, unsigned int event)
    {
        ProcessPtr found;
        // The visitor returns false once it has a match, so the first successor found is the one
        // kept.
        process->visit_transitions(NoNames(), [&](unsigned int offered, ProcessPtr const& successor) {
            if (offered == event)
                found = successor;
            return !found;
        });
        // EXPECT is used because the ASSERT macros return without a value and this method has to
        // return one.
        EXPECT_NE(found, nullptr) << event;
        return found;
    }

    Testing::TestSession session;
    Pairs channels{2};
};

TEST_F(LazyBufferProcessTest, NamesFollowTheSignalEvents)
{
    struct Row {
        unsigned int full;
        unsigned int empty;
        std::string name;
        std::string printed;
    };
    // 0 means that the buffer has no such event; an event that is given also appears among the
    // printed arguments.
    for (Row const& row : {Row{0, 0, "BUFFER", "BUFFER(5, <>)"}, Row{6, 0, "WEAK_BUFFER", "WEAK_BUFFER(5, full, <>)"},
                           Row{0, 7, "SIGNAL_BUFFER", "SIGNAL_BUFFER(5, empty, <>)"},
                           Row{6, 7, "SIGNAL_BUFFER'", "SIGNAL_BUFFER'(5, full, empty, <>)"}}) {
        LazyBufferProcess const buffer(channels, 5, row.full, row.empty);
        EXPECT_EQ(buffer.buffer_name(), row.name);
        EXPECT_EQ(buffer.to_string(&session, false), row.printed);
        EXPECT_EQ(buffer.to_string(&session, true), row.name + "(…)");
        EXPECT_EQ(buffer.kind(), 5);
    }
}

// Items are held by channel: each prints as its channel's input event.
TEST_F(LazyBufferProcessTest, HeldItemsPrintAsTheirInputEvents)
{
    ProcessPtr const empty = new LazyBufferProcess(channels, 2, 0, 0);
    // Events 2 and 4 put in a and c and fill the capacity of 2. Event 3, the output of the first
    // channel, then takes out the oldest item and leaves <c>.
    ProcessPtr const a_then_c = after(after(empty, 2), 4);
    EXPECT_EQ(a_then_c->kind(), 5);
    EXPECT_EQ(a_then_c->to_string(&session, false), "BUFFER(2, <a, c>)");
    EXPECT_EQ(after(a_then_c, 3)->to_string(&session, false), "BUFFER(2, <c>)");
    EXPECT_EQ(description(*a_then_c), "Buffer with capacity 2\n"
                                      "Current contents:\n"
                                      "    a\n"
                                      "    c\n"
                                      "Event pairs:\n"
                                      "    a <-> b\n"
                                      "    c <-> d\n");
}

TEST_F(LazyBufferProcessTest, AFullEventMakesAWeakBuffer)
{
    // Both signal events are given, but the description mentions only the full one.
    LazyBufferProcess const buffer(channels, 5, 6, 7);
    EXPECT_EQ(description(buffer), "Weak buffer with capacity 5\n"
                                   "and full event full\n"
                                   "Current contents:\n"
                                   "Event pairs:\n"
                                   "    a <-> b\n"
                                   "    c <-> d\n");
}

TEST_F(LazyBufferProcessTest, EqualToMachineProcessesAtEqualNodes)
{
    boost::intrusive_ptr<LazyBufferProcess> const buffer = new LazyBufferProcess(channels, 2, 0, 0);
    MachineProcess const machine_process(buffer->machine(), true, Default, buffer->node());
    // Compared in both orders, because the left operand's class decides which operator runs.
    EXPECT_EQ(*buffer, machine_process);
    EXPECT_EQ(machine_process, *buffer);
    EXPECT_EQ(buffer->hash_code(), machine_process.hash_code());
    EXPECT_EQ(*buffer->clone(true), *buffer);
    EXPECT_EQ(buffer->clone(true)->kind(), 5);
    ProcessPtr const after_a = after(buffer, 2);
    // The step keeps the machine but changes the node, which is enough to make the two unequal. A
    // buffer rebuilt from that machine and node is equal again.
    EXPECT_NE(*after_a, *buffer);
    EXPECT_EQ(*after_a, LazyBufferProcess(buffer->machine(), static_cast<MachineProcess const&>(*after_a).node()));
    // Equal arguments do not make two separately built buffers equal.
    EXPECT_NE(*buffer, LazyBufferProcess(channels, 2, 0, 0));
    EXPECT_TRUE(buffer->is_prioritise_safe());
    EXPECT_EQ(buffer->semantic_model(), Default);
}

} // namespace
} // namespace Corvane::ProcessCompiler
