/*
 * Tests the basic rules that processes, events and operators share: hash mixing and caching, event
 * equality, the tables that combine event and recursion types, and the simple high-level formats.
 * CountingProcess makes caching visible by counting computations, and OtherEvent separates the
 * kind of an event from its value. The death test at the end reaches the defaults for recursive
 * high-level transitions, which stop the program.
 */
#include <gtest/gtest.h>

#include "process_fixtures.h"
#include "processes/high_level_transitions.h"
#include "processes/event_set.h"
#include "processes/int_event.h"
#include "processes/mix_hash.h"

namespace Corvane::ProcessCompiler {
namespace {

using Testing::Atom;

// Counts how often it computes its hash, which is the value it was given.
class CountingProcess : public Atom {
public:
    explicit CountingProcess(std::uint64_t hash) : Atom("counting"), hash_(hash) {}

    std::uint64_t hash_code() const override
    {
        // The function passed here runs only when no hash is stored, so the counter misses calls
        // that are answered from the cache.
        return cached_hash([this] {
            ++computations;
            return hash_;
        });
    }

    mutable unsigned int computations = 0;

private:
    std::uint64_t hash_;
};

// An event of the script's own kind, whatever its contents.
class OtherEvent : public IntEvent {
public:
    using IntEvent::IntEvent;
    // A plain IntEvent reports kind 0, so only the kind separates this event from one with the
    // same value.
    std::uint8_t kind() const override { return 1; }
};

TEST(ProcessModel, MixHashFollowsTheMixingSteps)
{
    constexpr std::uint64_t k = 0x9e3779b97f4a8006ULL;
    // Repeats the mixing steps by hand for 5 and 97. The first step is 5 ^ 97 = 100 times k,
    // wrapping at 64 bits. Each result is folded with its own upper bits before the next
    // multiplication, and the seed enters a second time below.
    std::uint64_t a = (5 ^ 97) * k;
    a ^= a >> 47;
    std::uint64_t b = (97 ^ a) * k;
    b ^= b >> 47;
    EXPECT_EQ(mix_hash(5, 97), b * k);
    EXPECT_NE(mix_hash(0, 97), 0u);
    // Swapping value and seed must change the result, since hashes of argument lists rely on the
    // order of mixing.
    EXPECT_NE(mix_hash(1, 97), mix_hash(97, 1));
}

TEST(ProcessModel, IntEventsCompareByValueAndKind)
{
    IntEvent const zero(0);
    EXPECT_EQ(zero.hash_code(), mix_hash(0, 97));
    EXPECT_EQ(zero.kind(), 0);
    IntEvent const seven(7), other_seven(7);
    EXPECT_TRUE(seven == other_seven);
    EXPECT_FALSE(seven != other_seven);
    EXPECT_EQ(seven.hash_code(), other_seven.hash_code());
    EXPECT_FALSE(seven == zero);
    OtherEvent const script_seven(7);
    EXPECT_FALSE(seven == script_seven);
    EXPECT_TRUE(seven != script_seven);
    EXPECT_EQ(seven.to_string(nullptr, false), "7");
}

TEST(ProcessModel, HashesAreCachedUnlessTheyAreZero)
{
    CountingProcess const cached(42);
    EXPECT_EQ(cached.hash_code(), 42u);
    EXPECT_EQ(cached.hash_code(), 42u);
    EXPECT_EQ(cached.computations, 1u);
    CountingProcess const zero(0);
    EXPECT_EQ(zero.hash_code(), 0u);
    EXPECT_EQ(zero.hash_code(), 0u);
    // Zero doubles as the mark for a hash not yet computed, so a process whose hash is 0 computes
    // it on each call. The result stays correct and only the work is repeated.
    EXPECT_EQ(zero.computations, 2u);
}

TEST(ProcessModel, CombineTables)
{
    struct EventCase {
        EventType a, b, expected;
    };
    // The combination keeps what both sides allow: Any gives way to the other side, equal types
    // stay, and Visible with Tau leaves NoEvents.
    EventCase const event_cases[] = {
        {Any, Any, Any}, {Visible, Tau, NoEvents},       {Any, Tau, Tau},           {Visible, Any, Visible},
        {Tau, Tau, Tau}, {NoEvents, NoEvents, NoEvents}, {Any, NoEvents, NoEvents}, {Visible, Visible, Visible},
    };
    for (EventCase const& c : event_cases)
        EXPECT_EQ(combine_event_types(c.a, c.b), c.expected) << int(c.a) << " with " << int(c.b);

    struct RecursionCase {
        RecursionType a, b, expected;
    };
    // The later of Guarded, Static and Discarding wins, whichever side it is on: Static with
    // Guarded is Static in both orders.
    RecursionCase const recursion_cases[] = {
        {Guarded, Static, Static},         {Static, Discarding, Discarding}, {Guarded, Guarded, Guarded},
        {Discarding, Guarded, Discarding}, {Static, Static, Static},         {Static, Guarded, Static},
    };
    for (RecursionCase const& c : recursion_cases)
        EXPECT_EQ(combine_recursion_types(c.a, c.b), c.expected) << int(c.a) << " with " << int(c.b);
}

TEST(ProcessModel, IdentityFormatHasOneRuleKeepingTheFormatPerEventInOrder)
{
    std::deque<HighLevelMachine::UnCompiledFormat> formats(2);
    // Fills only the format at index 1, using component 2. The events are given as 9, 3, 5, but
    // the rules are expected in ascending order.
    make_identity_format(formats, 1, BitSet{9, 3, 5}, 2);
    make_stop_format(formats, 0);
    EXPECT_TRUE(formats[0].rules.empty());
    EXPECT_TRUE(formats[0].components.empty());
    ASSERT_EQ(formats[1].components, std::vector<std::uint32_t>{2});
    ASSERT_EQ(formats[1].rules.size(), 3u);
    unsigned int const events[] = {3, 5, 9};
    for (unsigned int c = 0; c < 3; ++c) {
        HighLevelMachine::UnCompiledRule const& rule = formats[1].rules[c];
        EXPECT_EQ(rule.event, events[c]);
        // The target is the format's own index, so the format stays in force after each event.
        EXPECT_EQ(rule.target_format, 1u);
        ASSERT_EQ(rule.component_events.size(), 1u);
        EXPECT_EQ(rule.component_events[0], (HighLevelMachine::ComponentEvent{2, events[c]}));
        EXPECT_TRUE(rule.reset_components.empty());
    }
}

TEST(ProcessModel, AnEmptyEventSetHoldsNoEvents)
{
    class Empty : public EventSet {
    public:
        Empty() : EventSet(0) {}
        SessionPrinter& pretty_print(SessionPrinter& printer) const override { return printer; }
    };
    EXPECT_EQ(Empty().size(), 0u);
}

TEST(ProcessModelDeathTest, RecursiveHighLevelDefaultsStopTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ProcessPtr const atom = Testing::atom("a");
    auto const op = Testing::symbol_operator(" + ", 5, PrettyPrinter::Left);
    // The visitor does nothing because the program has to stop before any transition is reported.
    auto const ignore = [](std::vector<unsigned int> const&, unsigned int, ProcessPtr const&, bool) {};
    // The pattern is a regular expression: .* skips the text between the general heading and the
    // specific message, and the escaped dot matches only a full stop. Neither Atom nor
    // SymbolOperator defines visit_high_level_transitions, so both calls reach inherited behaviour
    // and must give the same message.
    char const* const message =
        "inconsistent internal state.*Recursive high-level is not implemented for the current operator\\.";
    EXPECT_DEATH(atom->visit_high_level_transitions({}, ignore), message);
    EXPECT_DEATH(op->visit_high_level_transitions({}, ignore, Testing::arguments({atom, atom})), message);
}

} // namespace
} // namespace Corvane::ProcessCompiler
