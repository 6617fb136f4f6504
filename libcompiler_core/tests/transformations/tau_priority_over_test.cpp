// Tau priority: the one prioritise compression built on first use and shared
// by both sides, how the transformation prints before and after, and the
// expressions kept when one fails to evaluate.

#include <gtest/gtest.h>

#include "compressions/prioritise.h"
#include "errors/compiler_error.h"
#include "processes/compressed_process.h"
#include "support/compiler_fixtures.h"
#include "support/test_machines.h"
#include "transformations/tau_priority_over.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

// What the test knows of one set expression, which the transformation may destroy.
struct SetRecord {
    int evaluations = 0;
    // Looked up at each evaluation, so a test can switch the failure on and off after the
    // expression has been handed over.
    bool fail = false;
};

// A compiled set that counts its evaluations in its record, prints as the text
// given, and fails while the record says so.
class CountingSetExpression : public EventSetExpression {
public:
    // Keeps a reference to the record, which must therefore outlive the expression.
    CountingSetExpression(BitSet const& events, std::string text, SetRecord& record)
        : events_(events), text_(std::move(text)), record_(record)
    {}

    // Gives the text without counting, so printing a transformation does not disturb the
    // evaluation counts.
    std::string evaluate_to_string(Session const&, Canceller*) const override { return text_; }
    std::unique_ptr<EventSet> evaluate_to_set(Session const& session, Canceller*) const override
    {
        // Counted before the failure check, so a failed attempt counts too.
        ++record_.evaluations;
        if (record_.fail)
            throw PreFormattedError("cannot evaluate " + text_);
        // The result is built from event ids and prints in the session's own form, "{a, b}", which
        // differs from the "{|a, b|}" given as text. The tests use that difference to tell an
        // evaluated set from an unevaluated one.
        return session.uncompile_event_set(events_);
    }

private:
    BitSet events_;
    std::string text_;
    SetRecord& record_;
};

// Holds the session, three event ids and the records of the latest transformation made.
class TauPriority : public ::testing::Test {
protected:
    TauPriority()
    {
        tick = session.compile_event(word_event("tick"));
        a = session.compile_event(word_event("a"));
        b = session.compile_event(word_event("b"));
    }

    std::unique_ptr<TauPriorityOver> transformation(BitSet const& second_events)
    {
        // The records are fixture fields shared by all transformations, so only the latest one may
        // be evaluated if the counts are to mean anything. Flags such as fail must be set after
        // this call, as it clears them.
        first = SetRecord();
        second = SetRecord();
        std::unique_ptr<EventSetExpression> first_owner =
            std::make_unique<CountingSetExpression>(BitSet{tick}, "{tick}", first);
        std::unique_ptr<EventSetExpression> second_owner =
            std::make_unique<CountingSetExpression>(second_events, "{|a, b|}", second);
        // Taken before the owners are emptied. The pointers serve only for identity checks and
        // must not be followed once the transformation may have dropped its expressions.
        first_expression = first_owner.get();
        second_expression = second_owner.get();
        // The owners are passed as lvalues and the constructor empties them, which the two checks
        // below confirm.
        auto made = std::make_unique<TauPriorityOver>(session, first_owner, second_owner);
        EXPECT_EQ(first_owner, nullptr);
        EXPECT_EQ(second_owner, nullptr);
        return made;
    }

    TestSession session;
    unsigned int tick = 0;
    unsigned int a = 0;
    unsigned int b = 0;
    SetRecord first;
    SetRecord second;
    EventSetExpression const* first_expression = nullptr;
    EventSetExpression const* second_expression = nullptr;
};

TEST_F(TauPriority, BothSidesShareOneCompressionBuiltOnce)
{
    std::unique_ptr<TauPriorityOver> const over = transformation(BitSet{a, b});
    // Nothing is evaluated yet, so this is the second expression's own text; the first set does
    // not appear.
    EXPECT_EQ(over->to_string(&session, false), ":[tau priority over]: {|a, b|}");
    ProcessPtr const specification = leaf("S");
    ProcessPtr const implementation = leaf("I");
    ProcessPtr const transformed_specification = over->transform_specification(specification, nullptr, nullptr);
    ProcessPtr const transformed_implementation = over->transform_implementation(implementation, nullptr, nullptr);
    // One evaluation after both calls shows that the implementation side reused what the
    // specification side had built.
    EXPECT_EQ(first.evaluations, 1);
    EXPECT_EQ(second.evaluations, 1);
    // Once the compression exists, the expressions are given up.
    EXPECT_EQ(over->first_set(), nullptr);
    EXPECT_EQ(over->second_set(), nullptr);

    // A cast to a reference throws on the wrong type, so a process that was not wrapped fails the
    // test here.
    auto const& spec = dynamic_cast<CompressedProcess const&>(*transformed_specification);
    auto const& impl = dynamic_cast<CompressedProcess const&>(*transformed_implementation);
    EXPECT_EQ(spec.argument(0), specification);
    EXPECT_EQ(impl.argument(0), implementation);
    ASSERT_TRUE(over->compression());
    EXPECT_EQ(spec.compression(), over->compression());
    EXPECT_EQ(impl.compression(), over->compression());
    auto const& sets = dynamic_cast<Prioritise const&>(*over->compression()).event_sets();
    ASSERT_EQ(sets.size(), 2u);
    // Tau joins the first set although its expression yields only tick.
    EXPECT_EQ(sets[0], (BitSet{TAU, tick}));
    EXPECT_EQ(sets[1], (BitSet{a, b}));
    // The expressions are gone, so the text now comes from the evaluated events.
    EXPECT_EQ(over->to_string(&session, false), ":[tau priority over]: {a, b}");

    // The machines are left as they are.
    MachinePtr const machine = chain_machine();
    // The work was done on the processes, so a compiled machine comes back as the very same
    // object.
    EXPECT_EQ(over->transform_compiled_specification(machine, nullptr, nullptr), machine);
    EXPECT_EQ(over->transform_compiled_implementation(machine, nullptr, nullptr), machine);
}

TEST_F(TauPriority, AnEmptySecondSetStillBuildsAndAppliesTheCompression)
{
    std::unique_ptr<TauPriorityOver> const over = transformation(BitSet{});
    // Starts with the implementation side, so the compression does not depend on a specification
    // being transformed first.
    ProcessPtr const transformed = over->transform_implementation(leaf("P"), nullptr, nullptr);
    auto const& compressed = dynamic_cast<CompressedProcess const&>(*transformed);
    auto const& sets = dynamic_cast<Prioritise const&>(*compressed.compression()).event_sets();
    // Asserted rather than expected, as the next line indexes the second set. An empty set still
    // keeps its place, so the size stays 2.
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_TRUE(sets[1].empty());
    EXPECT_EQ(over->to_string(&session, false), ":[tau priority over]: {}");
}

TEST_F(TauPriority, AnExpressionThatFailsIsKeptAndEvaluatedAgain)
{
    // Runs with each set failing in turn, since a failure in either must leave both expressions in
    // place.
    for (bool second_fails : {false, true}) {
        SCOPED_TRACE(second_fails ? "second set fails" : "first set fails");
        std::unique_ptr<TauPriorityOver> const over = transformation(BitSet{a});
        // Bound after the transformation was made, as making it resets both records.
        SetRecord& failing = second_fails ? second : first;
        failing.fail = true;
        EXPECT_THROW(over->transform_implementation(leaf("P"), nullptr, nullptr), PreFormattedError);
        // The same objects, not equal copies, are still held, so a later call can evaluate them
        // again.
        EXPECT_EQ(over->first_set(), first_expression);
        EXPECT_EQ(over->second_set(), second_expression);
        EXPECT_FALSE(over->compression());
        // With no compression built, printing falls back to the expression's text.
        EXPECT_EQ(over->to_string(&session, false), ":[tau priority over]: {|a, b|}");
        failing.fail = false;
        // The retry goes through the other side, showing that a failure on one side does not block
        // the next call.
        ProcessPtr const transformed = over->transform_specification(leaf("P"), nullptr, nullptr);
        // One failed attempt and one successful one make 2. The other set's count is left
        // unchecked.
        EXPECT_EQ(failing.evaluations, 2);
        EXPECT_EQ(dynamic_cast<CompressedProcess const&>(*transformed).compression(), over->compression());
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
