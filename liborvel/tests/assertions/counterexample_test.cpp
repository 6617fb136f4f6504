// Counterexamples and behaviours: the classes the engine's are converted to,
// with what each keeps of the engine's.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../machines/machines_fixture.h"
#include "../support/scripts.h"
#include "api/counterexample.h"
#include "orvel/assertions/behaviour/irrelevant_behaviour.h"
#include "orvel/assertions/behaviour/loop_behaviour.h"
#include "orvel/assertions/behaviour/min_acceptance_behaviour.h"
#include "orvel/assertions/behaviour/segmented_behaviour.h"
#include "orvel/assertions/behaviour/trace_behaviour.h"
#include "orvel/assertions/counterexample/deadlock_counterexample.h"
#include "orvel/assertions/counterexample/min_acceptance_counterexample.h"
#include "orvel/assertions/counterexample/refinement_counterexample.h"
#include "orvel/assertions/debug_context.h"
#include "orvel/evaluator/event.h"
#include "orvel/evaluator/process_name.h"
#include "orvel/option.h"
#include "refinement/counterexamples/behaviour.h"

namespace Orvel::Assertions {
namespace {

// Runs assertions and casts down the counterexamples they leave, then converts engine behaviours
// built by hand, to fix which class each turns into and what it keeps. The first tests go through
// a session: an assertion is executed, and only then are its counterexamples read. The
// busy-waiting test turns each counterexample into text with a debug context, so that separate
// runs can be compared. The fixture tests skip the session and hand behaviours of one explicit
// machine straight to the factory, where the error event, acceptance or sections decide the
// result.
TEST(CounterexampleTest, AFailuresRefinementFailsWithAMinimalAcceptance)
{
    auto const session = Testing::loaded_fixture("t.csp");
    auto const assertion = session->parse_assertion("SPEC [F= a -> STOP").result();
    assertion->execute();
    ASSERT_EQ(assertion->counterexamples().size(), 1u);
    // The cast gives null for a counterexample of another class, so each cast is asserted before
    // it is dereferenced.
    auto const counterexample = std::dynamic_pointer_cast<MinAcceptanceCounterexample>(assertion->counterexamples()[0]);
    ASSERT_NE(counterexample, nullptr);
    auto const implementation =
        std::dynamic_pointer_cast<MinAcceptanceBehaviour>(counterexample->implementation_behaviour());
    ASSERT_NE(implementation, nullptr);
    // Addresses are compared, not contents: the counterexample must hand out the very acceptance
    // its implementation behaviour holds, not an equal copy.
    EXPECT_EQ(&counterexample->min_acceptance(), &implementation->min_acceptance());
    // After a, SPEC must accept b; a -> STOP accepts nothing.
    EXPECT_TRUE(counterexample->min_acceptance().empty());
    // A node path holds the starting node as well as the node after each event, so one event, a,
    // goes with two nodes.
    EXPECT_EQ(implementation->trace().size(), 1u);
    EXPECT_EQ(implementation->node_path().size(), 2u);
}

TEST(CounterexampleTest, ADeadlockEndsInTheEmptyAcceptance)
{
    auto const session = Testing::loaded_fixture("t.csp");
    // The index relies on the order of the assertions in t.csp; moving them there changes what
    // this test checks.
    auto const& assertion = session->assertions()[1];
    assertion->execute();
    auto const deadlock = std::dynamic_pointer_cast<DeadlockCounterexample>(assertion->counterexamples().at(0));
    ASSERT_NE(deadlock, nullptr);
    auto const behaviour = std::dynamic_pointer_cast<MinAcceptanceBehaviour>(deadlock->behaviour());
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->min_acceptance(), std::vector<LTS::CompiledEvent>{});
    EXPECT_EQ(session->machine_name(behaviour->machine())->to_string(), "IMPL");
    // <a, a> passes three states, all of IMPL's machine.
    ASSERT_EQ(behaviour->node_path().size(), 3u);
    // The nodes are compared through their pointers, by value, so the path may hold its own object
    // for the root.
    EXPECT_EQ(*behaviour->node_path()[0], *behaviour->machine()->root_node());
}

// Two processes that busy-wait on flags and a turn, all hidden: they can move
// internally for ever in many ways, round loops of one, two or more moves.
constexpr char const* busy_waiting_script = R"(
channel setflag, getflag : {0, 1}.Bool
channel setturn, getturn : {0, 1}
channel enter : {0, 1}

FLAG(i, v) = setflag.i?x -> FLAG(i, x) [] getflag.i!v -> FLAG(i, v)
TURN(v) = setturn?x -> TURN(x) [] getturn!v -> TURN(v)
VARS = (||| i:{0, 1} @ FLAG(i, false)) ||| TURN(0)
Shared = {| setflag, getflag, setturn, getturn |}

P(i) = setflag.i.true -> W(i)
W(i) = getflag.1-i?f -> (if not f then enter.i -> setturn.1-i -> setflag.i.false -> P(i)
                         else getturn?t -> (if t == i then W(i) else setflag.i.false -> B(i)))
B(i) = getturn?t -> (if t == i then setflag.i.true -> W(i) else B(i))
SYS = ((||| i:{0, 1} @ P(i)) [| Shared |] VARS) \ Shared

assert SYS :[divergence free]
assert enter?i -> STOP [FD= SYS
)";

// The repeat behaviour that a property or refinement counterexample ends in,
// as text: its trace, a bar where the repeat begins, then the trace with its
// internal moves revealed, which tells apart repeats of the same shape.
std::string repeat_text(Session const& session, Counterexample const& counterexample)
{
    std::shared_ptr<Behaviour> behaviour;
    std::unique_ptr<DebugContext> context;
    // Index of the wanted behaviour among the context's roots. A property counterexample has a
    // single root; a refinement has the specification's first and the implementation's second,
    // hence 1 below.
    std::size_t root = 0;
    if (auto const* property = dynamic_cast<PropertyCounterexample const*>(&counterexample)) {
        behaviour = property->behaviour();
        // False asks for a context that elides no level of the division.
        context = std::make_unique<DebugContext>(*property, false);
    } else if (auto const* refinement = dynamic_cast<RefinementCounterexample const*>(&counterexample)) {
        behaviour = refinement->implementation_behaviour();
        context = std::make_unique<DebugContext>(*refinement, false);
        root = 1;
    }
    // A counterexample of neither class leaves both behaviour and context null. The cast then
    // gives null too, and the return below comes before context is dereferenced.
    auto const loop = std::dynamic_pointer_cast<LoopBehaviour>(behaviour);
    if (loop == nullptr)
        return "not a repeat behaviour";
    std::string text;
    // The bar goes before the event at the loop index: four internal moves with index 2 give "τ τ
    // | τ τ ".
    for (std::size_t i = 0; i < loop->trace().size(); ++i)
        text += std::string(i == loop->loop_index() ? "| " : "") +
                session.uncompile_event(loop->trace()[i])->to_string() + " ";
    // The roots can be asked for only after this call; before it the context throws a
    // PreconditionError.
    context->initialise();
    text += "/";
    for (LTS::CompiledEvent const event : context->reveal_taus_in_trace(*context->root_behaviours().at(root)))
        text += " " + session.uncompile_event(event)->to_string();
    return text;
}

// A check run again, on one worker, in a session of its own, finds the same
// divergence each time: the one of fewest internal moves.
TEST(CounterexampleTest, ADivergenceIsTheSameInEveryRun)
{
    // Sets the worker count for this scope and puts the old value back in the destructor, which
    // also runs when a failed ASSERT returns early. Otherwise later tests in the process could run
    // with one worker.
    struct OneWorker {
        // Must stay declared above before: members are initialised in order of declaration, and
        // before reads the option through this pointer. Both are ready before the constructor body
        // writes "1".
        std::shared_ptr<Option> const workers = Option::get_option("refinement.bfs.workers");
        std::string const before = workers->get();
        OneWorker() { workers->set("1"); }
        ~OneWorker() { workers->set(before); }
    } const one_worker;
    std::vector<std::vector<std::string>> runs;
    for (int run = 0; run < 3; ++run) {
        // A new session for each run, so that no run can take over compiled machines or results
        // from the one before.
        auto const session = Testing::loaded_text(busy_waiting_script);
        std::vector<std::string> repeats;
        for (auto const& assertion : session->assertions()) {
            assertion->execute();
            ASSERT_EQ(assertion->counterexamples().size(), 1u);
            // One text for each assertion of the script, in script order: the divergence check
            // first, then the refinement.
            repeats.push_back(repeat_text(*session, *assertion->counterexamples()[0]));
        }
        runs.push_back(repeats);
    }
    // Both flags set, then process 0 reads flag 1 and the turn, which is its own, for ever.
    std::string const expected = "τ τ | τ τ / setflag.0.true setflag.1.true getflag.1.true getturn.0";
    // Both assertions must end in the same repeat. Process 0 gets back to W(0) after two hidden
    // moves, as the turn starts at 0 and so equals its own number.
    EXPECT_EQ(runs[0], (std::vector<std::string>{expected, expected}));
    for (auto const& run : runs)
        EXPECT_EQ(run, runs[0]);
}

// Engine behaviours of a small explicit machine, converted one by one.
class BehaviourConversionTest : public ::testing::Test {
protected:
    // Each test gets a fixture object, and so a machine, of its own; all the behaviours within one
    // test share it.
    Corvane::MachinePtr const machine_ = Testing::explicit_machine();

    // Gives the root node length times over, not a real walk through the machine. That is enough
    // here, as the tests look only at the number of nodes. Callers with a trace of n events ask
    // for n + 1.
    std::vector<std::unique_ptr<Corvane::Node>> path(std::size_t length) const
    {
        std::vector<std::unique_ptr<Corvane::Node>> nodes;
        for (std::size_t i = 0; i < length; ++i)
            nodes.push_back(machine_->root_node());
        return nodes;
    }
};

TEST_F(BehaviourConversionTest, ATraceWithoutAnErrorEventIsIrrelevant)
{
    // INVALID_EVENT stands for no error event, and it alone makes the result irrelevant:
    // with_event below differs from this behaviour in nothing else.
    Corvane::TraceBehaviour const engine(machine_, path(2), {Testing::a}, LTS::INVALID_EVENT);
    std::unique_ptr<Behaviour> const converted = BehaviourFactory::convert(engine, nullptr);
    EXPECT_NE(dynamic_cast<IrrelevantBehaviour const*>(converted.get()), nullptr);
    // Checked as well as the cast above, since an irrelevant behaviour must not pass for a trace
    // behaviour either.
    EXPECT_EQ(dynamic_cast<TraceBehaviour const*>(converted.get()), nullptr);
    EXPECT_EQ(converted->trace(), std::vector<LTS::CompiledEvent>{Testing::a});
    EXPECT_EQ(converted->node_path().size(), 2u);

    Corvane::TraceBehaviour const with_event(machine_, path(2), {Testing::a}, Testing::c);
    std::unique_ptr<Behaviour> const with_event_converted = BehaviourFactory::convert(with_event, nullptr);
    auto const* trace = dynamic_cast<TraceBehaviour const*>(with_event_converted.get());
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->error_event(), Testing::c);
}

TEST_F(BehaviourConversionTest, AcceptancesAndLoopsKeepWhatTheyEndIn)
{
    Corvane::MinAcceptanceBehaviour const empty(machine_, path(1), {}, Corvane::BitSet());
    auto converted = BehaviourFactory::convert(empty, nullptr);
    // A cast to a reference throws std::bad_cast when the class is wrong, which fails the test
    // without a null check.
    EXPECT_EQ(dynamic_cast<MinAcceptanceBehaviour const&>(*converted).min_acceptance(),
              std::vector<LTS::CompiledEvent>{});
    Corvane::BitSet acceptance;
    // Inserted as c, then a, while a, c is expected below: the order of insertion must not show in
    // the converted acceptance.
    acceptance.insert(Testing::c);
    acceptance.insert(Testing::a);
    Corvane::MinAcceptanceBehaviour const two(machine_, path(1), {}, acceptance);
    converted = BehaviourFactory::convert(two, nullptr);
    EXPECT_EQ(dynamic_cast<MinAcceptanceBehaviour const&>(*converted).min_acceptance(),
              (std::vector<LTS::CompiledEvent>{Testing::a, Testing::c}));

    // Index 1 places the start of the repeat at the second event, b; conversion must neither shift
    // nor drop it.
    Corvane::LoopBehaviour const loop(machine_, path(3), {Testing::a, Testing::b}, 1);
    converted = BehaviourFactory::convert(loop, nullptr);
    EXPECT_EQ(dynamic_cast<LoopBehaviour const&>(*converted).loop_index(), 1u);
}

TEST_F(BehaviourConversionTest, ASegmentedBehaviourWithoutPriorSectionsHasNone)
{
    // The vector's type is spelled out because make_unique cannot deduce one from a bare braced
    // list. The pointer is of the base class, as the last section may be a behaviour of other
    // kinds.
    std::unique_ptr<Corvane::Behaviour> last =
        std::make_unique<Corvane::TraceBehaviour>(machine_, path(2), std::vector<unsigned int>{Testing::a}, Testing::c);
    std::vector<std::unique_ptr<Corvane::TraceBehaviour>> sections;
    // A unique_ptr cannot be copied, so both arguments are taken by reference and their contents
    // may be moved out. Don't read last or sections after this.
    Corvane::SegmentedBehaviour const engine(last, sections);
    auto const converted = BehaviourFactory::convert(engine, nullptr);
    auto const& segmented = dynamic_cast<SegmentedBehaviour const&>(*converted);
    EXPECT_TRUE(segmented.prior_sections().empty());
    auto const converted_last = std::dynamic_pointer_cast<TraceBehaviour>(segmented.last());
    ASSERT_NE(converted_last, nullptr);
    EXPECT_EQ(converted_last->error_event(), Testing::c);
}

TEST_F(BehaviourConversionTest, EveryPriorSectionIsATraceBehaviourAlsoWithoutAnErrorEvent)
{
    std::unique_ptr<Corvane::Behaviour> last =
        std::make_unique<Corvane::TraceBehaviour>(machine_, path(1), std::vector<unsigned int>{}, LTS::INVALID_EVENT);
    std::vector<std::unique_ptr<Corvane::TraceBehaviour>> sections;
    // On its own this section would convert to an irrelevant behaviour, having no error event. As
    // a prior section it must still come out as a trace behaviour.
    sections.push_back(std::make_unique<Corvane::TraceBehaviour>(machine_, path(2), std::vector<unsigned int>{Testing::a},
                                                                 LTS::INVALID_EVENT));
    sections.push_back(std::make_unique<Corvane::TraceBehaviour>(machine_, path(2), std::vector<unsigned int>{Testing::b},
                                                                 Testing::c));
    Corvane::SegmentedBehaviour const engine(last, sections);
    auto const converted = BehaviourFactory::convert(engine, nullptr);
    auto const prior = dynamic_cast<SegmentedBehaviour const&>(*converted).prior_sections();
    ASSERT_EQ(prior.size(), 2u);
    // Null entries are ruled out before the dereferences below, so that a section that failed to
    // convert fails the test instead of crashing it.
    ASSERT_NE(prior[0], nullptr);
    ASSERT_NE(prior[1], nullptr);
    EXPECT_EQ(prior[0]->error_event(), LTS::INVALID_EVENT);
    EXPECT_EQ(prior[0]->trace(), std::vector<LTS::CompiledEvent>{Testing::a});
    EXPECT_EQ(prior[0]->node_path().size(), 2u);
    EXPECT_EQ(prior[1]->error_event(), Testing::c);
    // Each keeps its engine behaviour, as every converted behaviour does.
    EXPECT_NE(BehaviourAccess::data(*prior[0]).engine, nullptr);
    // The last section is converted by its kind: a trace without an error event is irrelevant.
    EXPECT_NE(std::dynamic_pointer_cast<IrrelevantBehaviour>(dynamic_cast<SegmentedBehaviour const&>(*converted).last()),
              nullptr);
}

} // namespace
} // namespace Orvel::Assertions
