// Machines and nodes over engine machines: an explicit machine, one without a
// root, and machines compiled from a CSPM script.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "api/precondition.h"
#include "lts/high_level_machine.h"
#include "lts/int_node.h"
#include "machines_fixture.h"
#include "orvel/tasks/canceller.h"

namespace Orvel::LTS {
namespace {

using Testing::a;
using Testing::b;
using Testing::c;
using Testing::precondition_text;
using Testing::Thrown;
using Testing::thrown_by;
using Events = std::vector<CompiledEvent>;

// The engine state behind a node of an explicit machine.
unsigned int state_of(std::shared_ptr<Node> const& node)
{
    // Only nodes of an explicit machine may be passed here. The first cast is checked and throws
    // std::bad_cast on a foreign implementation, but the second is not checked, and the engine
    // node of a compiled script need not be an IntNode.
    auto const& implementation = dynamic_cast<NodeImplementation const&>(*node);
    return static_cast<Corvane::IntNode const&>(implementation.engine_node()).state();
}

// Keeps order and duplicates, so a comparison with a literal vector also pins the order in which
// the interface returns nodes.
std::vector<unsigned int> states_of(std::vector<std::shared_ptr<Node>> const& nodes)
{
    std::vector<unsigned int> states;
    for (auto const& node : nodes)
        states.push_back(state_of(node));
    return states;
}

std::vector<std::pair<CompiledEvent, unsigned int>> moves_of(std::vector<Transition> const& transitions)
{
    std::vector<std::pair<CompiledEvent, unsigned int>> moves;
    for (Transition const& transition : transitions)
        moves.emplace_back(transition.event(), state_of(transition.destination()));
    return moves;
}

// GoogleTest builds a new fixture object for each test, so no test sees another's machine.
// machine_ has to stay declared before root_, whose initialiser calls it.
class ExplicitMachine : public ::testing::Test {
protected:
    std::shared_ptr<Machine> const machine_ = MachineImplementation::construct(Testing::explicit_machine());
    std::shared_ptr<Node> const root_ = machine_->root_node();

    // Finds a state by one step from the root: node(2) is reached by c, node(3) by tau. State 0 is
    // no direct successor, so it falls through to root_, and so would a number the machine does
    // not have.
    std::shared_ptr<Node> node(unsigned int state) const
    {
        for (Transition const& transition : machine_->transitions(*root_))
            if (state_of(transition.destination()) == state)
                return transition.destination();
        return root_;
    }
};

TEST(Machines, AMachineWithoutARootHasAnEmptyRootNode)
{
    auto const machine = MachineImplementation::construct(new Testing::RootlessMachine());
    // The engine returns a null root here. The interface has to pass that on as an empty pointer,
    // not as a node object wrapped around null.
    EXPECT_EQ(machine->root_node(), nullptr);
}

TEST_F(ExplicitMachine, InitialsAftersAndTransitionsFollowTheEngine)
{
    ASSERT_NE(root_, nullptr);
    EXPECT_EQ(state_of(root_), 0u);
    // An event is listed once however many transitions carry it: the root has two on c, yet c
    // appears once.
    EXPECT_EQ(machine_->initials(*root_), (Events{TAU, a, c}));
    EXPECT_EQ(states_of(machine_->afters(*root_, TAU)), (std::vector<unsigned int>{3}));
    // The fixture lists c to 2 before c to 1, but state 1 comes back first.
    EXPECT_EQ(states_of(machine_->afters(*root_, c)), (std::vector<unsigned int>{1, 2}));
    // An event of the alphabet that the node cannot perform gives an empty result; only
    // INVALID_EVENT is an error.
    EXPECT_TRUE(machine_->afters(*root_, b).empty());
    // In the order of the engine's accessor.
    using Moves = std::vector<std::pair<CompiledEvent, unsigned int>>;
    EXPECT_EQ(moves_of(machine_->transitions(*root_)), (Moves{{TAU, 3}, {a, 1}, {c, 1}, {c, 2}}));
    // State 2 is entered by c and left only by b, so this also shows that node() found the right
    // state.
    EXPECT_EQ(moves_of(machine_->transitions(*node(2))), (Moves{{b, 0}}));
    EXPECT_TRUE(machine_->transitions(*node(1)).empty());
    // The flag decides whether TAU is included; the visible events are the same either way.
    EXPECT_EQ(machine_->alphabet(false), (Events{a, b, c}));
    EXPECT_EQ(machine_->alphabet(true), (Events{TAU, a, b, c}));
}

TEST_F(ExplicitMachine, AcceptancesAndDivergence)
{
    // The first set is written {c, a} in the fixture and comes back in ascending order as {a, c}.
    EXPECT_EQ(machine_->minimal_acceptances(*root_), (std::vector<Events>{{a, c}, {b, c}}));
    // A deadlocked state has one acceptance, the empty set. That differs from having no
    // acceptances at all, which is how the fixture labels state 3.
    EXPECT_EQ(machine_->minimal_acceptances(*node(1)), (std::vector<Events>{{}}));
    EXPECT_TRUE(machine_->has_minimal_acceptance_labellings());
    // This machine carries no divergence labels, so state 3 is not explicitly divergent.
    // is_divergent still answers true for it, because its tau transition leads back to itself.
    EXPECT_FALSE(machine_->has_divergence_labellings());
    EXPECT_FALSE(machine_->is_explicitly_divergent(*node(3)));
    EXPECT_TRUE(machine_->is_divergent(*node(3), nullptr));
    // The root reaches the divergence by tau; node 2 reaches it only by b.
    EXPECT_TRUE(machine_->is_divergent(*root_, nullptr));
    EXPECT_FALSE(machine_->is_divergent(*node(2), nullptr));
    // A canceller that nobody has cancelled must not change the answer given with a null one.
    Canceller running;
    EXPECT_TRUE(machine_->is_divergent(*node(3), &running));
    Canceller cancelled;
    // Cancelled before the call begins, so the error has to come even though the search on this
    // machine is tiny.
    cancelled.cancel();
    EXPECT_EQ(thrown_by([&] { machine_->is_divergent(*node(3), &cancelled); }),
              (Thrown{"CancelledError", "Cancelled"}));
}

TEST_F(ExplicitMachine, NodesOfEqualStatesAreEqualAndHashAlike)
{
    std::shared_ptr<Node> const again = machine_->root_node();
    // Each call to root_node() makes a new object. Comparing the pointers would tell equal nodes
    // apart, so callers must compare the nodes themselves.
    EXPECT_NE(again, root_);
    EXPECT_TRUE(*again == *root_);
    EXPECT_FALSE(*again != *root_);
    EXPECT_EQ(again->hash_code(), root_->hash_code());
    // Reaches state 0 by a path, c and then b, instead of through root_node(): equality depends on
    // the state and not on how the node was obtained.
    std::shared_ptr<Node> const back = machine_->afters(*node(2), b).at(0);
    EXPECT_TRUE(*back == *root_);
    EXPECT_EQ(back->hash_code(), root_->hash_code());
    EXPECT_TRUE(*node(1) != *root_);
    EXPECT_FALSE(*node(1) == *root_);
    // Another interface object over the same engine machine takes the same nodes.
    auto const same = MachineImplementation::construct(
        MachineImplementation::from(*machine_, FunctionText::machine_initials).engine_machine());
    // Whether a node belongs is decided by the engine machine and not by the interface object that
    // handed it out, so root_ is accepted by both.
    EXPECT_TRUE(*same->root_node() == *root_);
    EXPECT_EQ(same->initials(*root_), (Events{TAU, a, c}));
}

TEST_F(ExplicitMachine, AftersOfNoEventIsRefused)
{
    // The text is written out in full, where the other tests build it with precondition_text. This
    // pins the wording and the function signature themselves, so a changed signature has to be
    // changed here too.
    EXPECT_EQ(
        thrown_by([&] { machine_->afters(*root_, INVALID_EVENT); }),
        (Thrown{"PreconditionError",
                "liborvel precondition violated. Function virtual std::vector<std::shared_ptr<Orvel::LTS::Node> > "
                "Orvel::LTS::MachineImplementation::afters(const Orvel::LTS::Node&, Orvel::LTS::CompiledEvent) "
                "const: afters() may not be called with INVALID_EVENT"}));
}

TEST(CompiledMachines, AMachineOfAScriptAnswersInTheScriptsEvents)
{
    // The choice restricts x to {0,1}, so c.2 is declared but never performed.
    Testing::Script const script("channel a, b\nchannel c : {0..2}\nP = a -> b -> STOP [] c?x:{0,1} -> P\n");
    auto const engine = script.machine("P");
    auto const machine = MachineImplementation::construct(engine);
    auto const events = script.events_of(*engine);
    // Event numbers are given by the session, so the test looks them up by text instead of writing
    // them down. at() throws if the machine never performs the event.
    auto number = [&](std::string const& text) {
        return script.session()->compile_event(
            static_cast<Evaluator::EventImplementation const&>(*events.at(text)).compiler_object());
    };
    std::shared_ptr<Node> const root = machine->root_node();
    Events expected{number("a"), number("c.0"), number("c.1")};
    // The expected numbers are sorted because the session's numbering need not follow the order in
    // which they are written here.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(machine->initials(*root), expected);
    auto const after_a = machine->afters(*root, number("a"));
    // ASSERT and not EXPECT: the test must stop here if the vector is empty, since the next line
    // indexes it.
    ASSERT_EQ(after_a.size(), 1u);
    EXPECT_EQ(machine->initials(*after_a[0]), (Events{number("b")}));
    auto const stopped = machine->afters(*after_a[0], number("b"));
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_TRUE(machine->transitions(*stopped[0]).empty());
    // c.0 and c.1 lead back to the root.
    auto const transitions = machine->transitions(*root);
    ASSERT_EQ(transitions.size(), 3u);
    for (Transition const& transition : transitions) {
        // Leaves out the a transition, which leads on to b; the other two of the three are c.0 and
        // c.1.
        if (transition.event() != number("a")) {
            EXPECT_TRUE(*transition.destination() == *root);
        }
    }
    // a, b, c.0 and c.1 make four; c.2 is not counted.
    EXPECT_EQ(machine->alphabet(false).size(), 4u);
}

TEST(CompiledMachines, NodesOfAnotherMachineAreNeverEqualAndAreRefused)
{
    Testing::Script const script("channel a, b\nA = a -> A\nB = b -> B\nQ = A ||| B\n");
    auto const high_level_engine = script.machine("Q");
    // The test needs two different kinds of engine node. If Q were compiled to an explicit
    // machine, the comparisons below would no longer cover that.
    ASSERT_NE(high_level_engine->view_as_high_level_machine(), nullptr);
    auto const high_level = MachineImplementation::construct(high_level_engine);
    auto const explicit_one = MachineImplementation::construct(Testing::explicit_machine());
    std::shared_ptr<Node> const high_root = high_level->root_node();
    std::shared_ptr<Node> const explicit_root = explicit_one->root_node();
    // Both directions are tried, since the left operand's class does the comparing. Nodes of
    // different machines compare as unequal without an error, but passing one to the wrong machine
    // raises.
    EXPECT_FALSE(*high_root == *explicit_root);
    EXPECT_FALSE(*explicit_root == *high_root);
    EXPECT_TRUE(*high_root != *explicit_root);
    EXPECT_TRUE(*explicit_root != *high_root);
    std::string const foreign = foreign_node_message;
    EXPECT_EQ(thrown_by([&] { high_level->initials(*explicit_root); }),
              (Thrown{"PreconditionError", precondition_text(FunctionText::machine_initials, foreign)}));
    EXPECT_EQ(thrown_by([&] { explicit_one->afters(*high_root, a); }),
              (Thrown{"PreconditionError", precondition_text(FunctionText::machine_afters, foreign)}));
    EXPECT_EQ(thrown_by([&] { explicit_one->transitions(*high_root); }),
              (Thrown{"PreconditionError", precondition_text(FunctionText::machine_transitions, foreign)}));
    EXPECT_EQ(thrown_by([&] { high_level->is_divergent(*explicit_root, nullptr); }),
              (Thrown{"PreconditionError", precondition_text(FunctionText::machine_is_divergent, foreign)}));
    // The machine still answers for its own node after the refusals: the interleaving offers a and
    // b.
    EXPECT_EQ(high_level->initials(*high_root).size(), 2u);
}

} // namespace
} // namespace Orvel::LTS
