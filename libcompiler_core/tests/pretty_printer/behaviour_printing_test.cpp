/*
 * Checks the exact text that traces, behaviours, counterexamples and operator terms print as. The
 * fixture compiles three events, builds a specification and an implementation machine, and
 * registers only the implementation, under the name P. The tests put behaviours together by hand
 * over these machines and send them through a printer into a string, so no refinement check runs.
 * Two small classes defined here, a fixed behaviour tree and an infix operator, feed the component
 * and bracket tests.
 */
#include <map>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "lts/enumerated_machine_acceptances.h"
#include "lts/events.h"
#include "pretty_printer/session_printing.h"
#include "refinement/counterexamples/behaviour_debug_context.h"
#include "refinement/counterexamples/failure_counterexample.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_divergence_counterexample.h"
#include "refinement/counterexamples/trace_counterexample.h"
#include "support/test_machines.h"
#include "support/test_session.h"

namespace Corvane::PrettyPrinter {
namespace {

using ProcessCompiler::Testing::TestSession;
using ProcessCompiler::Testing::word_event;
using ProcessCompiler::Testing::word_name;

// These must equal the ids that the session gives in the fixture's constructor, where compiled
// events are numbered from 2 in the order they come.
constexpr unsigned int a = 2, b = 3, c = 4;

// A negative state stands for a null node: path({0, 1, -1}) gives two IntNodes and a null pointer.
// The vector is filled by push_back because a unique_ptr cannot be copied out of an initializer
// list.
std::vector<std::unique_ptr<Node>> path(std::initializer_list<int> states)
{
    std::vector<std::unique_ptr<Node>> nodes;
    for (int state : states)
        nodes.push_back(state < 0 ? nullptr : std::make_unique<IntNode>(state));
    return nodes;
}

// Events a, b and c; the SPEC side can do a then b, the implementation a then c.
class BehaviourPrinting : public ::testing::Test {
protected:
    BehaviourPrinting()
    {
        // The order of the words fixes the ids. A word put in front of "a" would shift all three,
        // and the machines below would then use the wrong events.
        for (char const* word : {"a", "b", "c"})
            session.compile_event(word_event(word));
        // The machines part after a: node 1 of the specification can do only b, while node 1 of
        // the implementation can do c or loop on itself by TAU.
        specification = finalised({{0, a, 1}, {1, b, 2}});
        implementation = finalised({{0, a, 1}, {1, c, 2}, {1, TAU, 1}});
        std::unique_ptr<Session::NodeNames> no_names;
        // Only this machine gets a name, so behaviours of the implementation print under P and
        // those of the specification under (Unnamed).
        session.register_machine(nullptr, session.compile_proc_name(word_name("P")), ProcessCompiler::T,
                                 ProcessCompiler::LowLevelMachine, implementation, no_names, false, 0);
    }

    // finalise is called while the pointer still has the mutable type; the return then converts it
    // to MachinePtr.
    static MachinePtr finalised(std::initializer_list<EnumeratedMachine::Transition> transitions)
    {
        boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine(transitions));
        machine->finalise();
        return machine;
    }

    // A width of -1 sets no limit, so line ends in the expected texts come from the layout itself
    // and not from wrapping.
    std::string print(std::function<void(ProcessCompiler::SessionPrinter&)> const& body, std::int32_t width = -1)
    {
        // The printer lives in an inner scope because it can hold back its last text until it is
        // destroyed; reading the string earlier could miss that text.
        std::ostringstream out;
        {
            ProcessCompiler::SessionPrinter printer(out, &session, true, false, width);
            body(printer);
        }
        return out.str();
    }

    std::string described(Counterexample const& counterexample)
    {
        return print([&](auto& printer) { printer << detail::DescribedCounterexample{counterexample}; });
    }

    // The SPEC half of the first two counterexamples: a leads from node 0 to node 1. The path has
    // one node more than the trace has events, as in every behaviour here, and the final 0 means
    // that there is no error event.
    std::unique_ptr<Behaviour> spec_trace()
    {
        return std::make_unique<TraceBehaviour>(specification, path({0, 1}), std::vector<unsigned int>{a}, 0);
    }

    using Session = ProcessCompiler::Session;
    // Declared before the machines, so it is destroyed after the fixture has dropped its
    // references to them.
    TestSession session;
    MachinePtr specification;
    MachinePtr implementation;
};

TEST_F(BehaviourPrinting, Traces)
{
    // Event 0 stands for no step and is left out of the text, unlike TAU, which prints as tau.
    EXPECT_EQ(print([](auto& p) { p << std::vector<unsigned int>{0, b, 0}; }), "<b>");
    EXPECT_EQ(print([](auto& p) { p << std::vector<unsigned int>{}; }), "<>");
    EXPECT_EQ(print([](auto& p) { p << std::vector<unsigned int>{a, TAU, c}; }), "<a, tau, c>");
    // At width 8 the text "<a, b, " takes 7 columns and "c, " would make 10, so the line breaks
    // there. "c, a, b>" then fills exactly 8. The blank after the comma stays at the end of the
    // first line.
    EXPECT_EQ(print([](auto& p) { p << std::vector<unsigned int>{a, b, c, a, b}; }, 8), "<a, b, \nc, a, b>");
    EXPECT_EQ(print([&](auto& p) { p << detail::EventSet{BitSet{a, c}} << " " << detail::Event{b}; }), "{a, c} b");
}

TEST_F(BehaviourPrinting, CounterexamplesInWords)
{
    // The unique_ptr makes a row move-only, so the rows are pushed one by one instead of being
    // listed in an initializer.
    struct Case {
        char const* name;
        std::unique_ptr<Counterexample> counterexample;
        std::string expected;
    };
    std::vector<Case> cases;
    // The behaviours do not carry the set {b}; it follows from node 1 of the specification, the
    // last node on the SPEC path.
    cases.push_back({"trace",
                     std::make_unique<TraceCounterexample>(
                         spec_trace(), std::make_unique<TraceBehaviour>(implementation, path({0, 1}),
                                                                        std::vector<unsigned int>{a}, c)),
                     "After performing the trace:\n    <a>\nthe implementation is able to perform the event:\n    c\n"
                     "which the SPEC side is unable to perform, as it only accepts:\n    {b}"});
    // The trace shown is the implementation's, with its tau step, though the SPEC trace is only
    // <a>. The offered {c} lacks b, so it does not contain the one acceptance {b}.
    cases.push_back(
        {"failure",
         std::make_unique<FailureCounterexample>(
             spec_trace(), std::make_unique<MinAcceptanceBehaviour>(implementation, path({0, 1, 1}),
                                                                    std::vector<unsigned int>{a, TAU}, BitSet{c})),
         "After performing the trace:\n    <a, tau>\nthe implementation offers the set of events:\n    {c}\n"
         "which is not a superset of one of the SPEC side's acceptances:\n    {b}"});
    // The SPEC side's acceptances in the order of their texts, not in the order its machine keeps them in.
    boost::intrusive_ptr<EnumeratedMachineWithAcceptances> const choosing(
        new EnumeratedMachineWithAcceptances({{0, a, 1}, {1, b, 2}, {1, c, 2}, {1, a, 2}}));
    choosing->finalise();
    auto const sets = [](std::initializer_list<BitSet> list) {
        EnumeratedMachineWithAcceptances::AcceptanceList acceptances;
        for (BitSet const& set : list)
            acceptances.push_back(boost::make_shared<BitSet>(set));
        return acceptances;
    };
    choosing->add_min_acceptances(0, sets({{a}}));
    // Node 1 can do a, b or c, and each single event is an acceptance of its own. The
    // implementation's empty set below contains none of the three, so all of them are listed.
    choosing->add_min_acceptances(1, sets({{c}, {a}, {b}}));
    // Node 2 has no transitions. Its list holds one empty set, which is not the same as an empty
    // list.
    choosing->add_min_acceptances(2, sets({{}}));
    cases.push_back(
        {"failure with several acceptances",
         std::make_unique<FailureCounterexample>(
             std::make_unique<TraceBehaviour>(choosing, path({0, 1}), std::vector<unsigned int>{a}, 0),
             std::make_unique<MinAcceptanceBehaviour>(implementation, path({0, 1}), std::vector<unsigned int>{a},
                                                      BitSet{})),
         "After performing the trace:\n    <a>\nthe implementation offers the set of events:\n    {}\n"
         "which is not a superset of one of the SPEC side's acceptances:\n    {a}, {b}, {c}"});
    // The wording follows the class of the behaviour, not the machine: node 1 also has a tau loop,
    // yet a DivergenceBehaviour is reported as a marked state.
    cases.push_back({"divergence at a marked state",
                     std::make_unique<DivergenceCounterexample>(std::make_unique<DivergenceBehaviour>(
                         implementation, path({0, 1}), std::vector<unsigned int>{a})),
                     "After performing the trace:\n    <a>\nthe process diverges (via an explicitly marked state)."});
    // The last argument is the index in the trace at which the loop starts. With 1, <a, tau, tau>
    // splits into the prefix <a> and the repeated part <tau, tau>.
    cases.push_back({"divergence by a loop",
                     std::make_unique<DivergenceCounterexample>(std::make_unique<LoopBehaviour>(
                         implementation, path({0, 1, 1, 1}), std::vector<unsigned int>{a, TAU, TAU}, 1)),
                     "After performing the trace:\n    <a>\nthe process diverges as it repeats the trace:\n"
                     "    <tau, tau>"});
    // The specification stands still while the implementation does tau, so its second event is 0
    // and its last node is null. That keeps both traces two events long.
    cases.push_back(
        {"refinement divergence",
         std::make_unique<RefinementDivergenceCounterexample>(
             std::make_unique<TraceBehaviour>(specification, path({0, 1, -1}), std::vector<unsigned int>{a, 0}, 0),
             std::make_unique<LoopBehaviour>(implementation, path({0, 1, 1}), std::vector<unsigned int>{a, TAU}, 1)),
         "After performing the trace:\n    <a>\nthe implementation diverges as it repeats the trace:\n"
         "    <tau>"});
    // Node 2 of the specification has no transitions, which makes {} its acceptance after <a, b>.
    cases.push_back({"deadlock",
                     std::make_unique<DeadlockCounterexample>(std::make_unique<MinAcceptanceBehaviour>(
                         specification, path({0, 1, 2}), std::vector<unsigned int>{a, b}, BitSet{})),
                     "After performing the trace:\n    <a, b>\n"
                     "the process is able to deadlock (i.e. it accepts {} and refuses Events)"});
    // Both halves lie in the implementation, hence P twice: after <a> one performs c and the other
    // accepts nothing. The halves print in their heading form, four columns in, and this text,
    // unlike the rows above, finishes with a line end.
    cases.push_back(
        {"determinism",
         std::make_unique<DeterminismCounterexample>(
             std::make_unique<TraceBehaviour>(implementation, path({0, 1}), std::vector<unsigned int>{a}, c),
             std::make_unique<MinAcceptanceBehaviour>(implementation, path({0, 1}), std::vector<unsigned int>{a},
                                                      BitSet{})),
         "The process can both perform the behaviour:\n"
         "    P (Trace Behaviour):\n        Trace: <a>\n        Error Event: c\n"
         "and perform the behaviour:\n"
         "    P (Failure Behaviour):\n        Trace: <a>\n        Min Acceptance: {}\n"
         "and is therefore non-deterministic.\n"});
    for (Case const& row : cases)
        EXPECT_EQ(described(*row.counterexample), row.expected) << row.name;
}

TEST_F(BehaviourPrinting, BehaviourHeadings)
{
    auto const printed = [&](Behaviour const& behaviour) {
        return print([&](auto& p) { pretty_print_behaviour(p, behaviour); });
    };
    // An error event of 0 prints as "Does not contribute" where another event would give an Error
    // Event line.
    EXPECT_EQ(printed(TraceBehaviour(implementation, path({0, 1}), {a}, 0)),
              "P (Trace Behaviour):\n    Trace: <a>\n    Does not contribute\n");
    EXPECT_EQ(printed(MinAcceptanceBehaviour(specification, path({0, 1}), {a}, BitSet{b})),
              "(Unnamed) (Failure Behaviour):\n    Trace: <a>\n    Min Acceptance: {b}\n");
    EXPECT_EQ(printed(DivergenceBehaviour(implementation, path({0, 1}), {a})),
              "P (Divergence Behaviour):\n    Trace: <a>\n    An explicitly divergent state occurs after the trace.\n");
    EXPECT_EQ(printed(LoopBehaviour(implementation, path({0, 1, 1}), {a, TAU}, 1)),
              "P (Repeat Behaviour):\n    Trace: <a>\n    Repeats the trace: <tau>\n");
    // The last part has the base type, as it may be a behaviour of another kind, while the
    // sections can only be trace behaviours.
    std::unique_ptr<Behaviour> last =
        std::make_unique<TraceBehaviour>(specification, path({0}), std::vector<unsigned int>{}, 0);
    std::vector<std::unique_ptr<TraceBehaviour>> sections;
    sections.push_back(std::make_unique<TraceBehaviour>(specification, path({0, 1}), std::vector<unsigned int>{a}, b));
    // Sections print before the last behaviour although the last one is the first argument.
    // Nesting adds four columns a level: the section's heading stands at column 8 and its trace at
    // 12.
    EXPECT_EQ(printed(SegmentedBehaviour(last, sections)),
              "(Unnamed) (Segmented Behaviour):\n    Sections:\n        (Unnamed) (Trace Behaviour):\n"
              "            Trace: <a>\n            Error Event: b\n    Last Behaviour:\n"
              "        (Unnamed) (Trace Behaviour):\n            Trace: <>\n            Does not contribute\n");
}

// A tree given in advance.
class FixedContext : public BehaviourDebugContext {
public:
    // Keyed by address, so the very objects that are printed must be put in, and they must outlive
    // the lookups. An entry also marks its key as divided.
    std::map<Behaviour const*, std::vector<Behaviour const*>> children;

    std::vector<Behaviour const*> root_behaviours() const override { return {}; }
    bool divide_behaviour(Behaviour const&, Task*, Canceller*) override { return true; }
    std::vector<Behaviour const*> behaviour_children(Behaviour const& behaviour) const override
    {
        // Uses find because the method is const and a lookup must not add an entry, which would
        // make was_divided true for a leaf.
        auto const found = children.find(&behaviour);
        return found == children.end() ? std::vector<Behaviour const*>{} : found->second;
    }
    Behaviour const* behaviour_parent(Behaviour const&) const override { return nullptr; }
    bool was_divided(Behaviour const& behaviour) const override { return children.count(&behaviour) != 0; }
};

TEST_F(BehaviourPrinting, BehaviourTreesPrintTheirComponents)
{
    TraceBehaviour const root(implementation, path({0, 1}), {a}, c);
    TraceBehaviour const left(specification, path({0, 1}), {a}, 0);
    MinAcceptanceBehaviour const right(implementation, path({0, 1}), {a}, BitSet{c});
    FixedContext context;
    // left and right get no entries of their own, so they print without a Component Behaviours
    // section. They appear in the order given here.
    context.children[&root] = {&left, &right};
    EXPECT_EQ(print([&](auto& p) { recursively_pretty_print_behaviour(p, root, context); }),
              "P (Trace Behaviour):\n    Trace: <a>\n    Error Event: c\n    Component Behaviours: \n"
              "        (Unnamed) (Trace Behaviour):\n            Trace: <a>\n            Does not contribute\n"
              "        P (Failure Behaviour):\n            Trace: <a>\n            Min Acceptance: {c}\n");
}

TEST_F(BehaviourPrinting, ToStringWritesNoFinalLineEnd)
{
    EXPECT_EQ(session.uncompile_event(a)->to_string(&session, false), "a");
    // Name 1 is the one that P received in the fixture's constructor.
    ProcessCompiler::NamedProcess const named(1);
    EXPECT_EQ(named.to_string(&session, false), "P");
}

// An operator known by its symbol, precedence and associativity, printing its two arguments around it.
class InfixProcess : public ProcessCompiler::CompilableProcess {
public:
    using ProcessPtr = ProcessCompiler::ProcessPtr;
    // Without arguments the object is a leaf that prints just its symbol. Give both arguments or
    // neither, because pretty_print tests only the first before it uses both.
    InfixProcess(std::string symbol, std::uint32_t precedence, Associativity associativity, ProcessPtr left = {},
                 ProcessPtr right = {})
        : symbol_(std::move(symbol)), precedence_(precedence),
          associativity_(associativity), arguments_{std::move(left), std::move(right)}
    {}
    ProcessPtr clone(bool) const override { return new InfixProcess(*this); }
    bool visit_transitions(ProcessCompiler::NamedProcessSource const&, TransitionVisitor const&) const override
    {
        return true;
    }
    std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const&) const override { return nullptr; }
    // Equality is identity, so a clone differs from its source. The constant hash code still
    // agrees with this, since equal objects are one object.
    bool operator==(Process const& other) const override { return this == &other; }
    bool operator!=(Process const& other) const override { return this != &other; }
    std::uint64_t hash_code() const override { return 1; }
    std::uint8_t kind() const override { return 99; }
    ProcessCompiler::SessionPrinter& pretty_print(ProcessCompiler::SessionPrinter& printer) const override
    {
        if (!arguments_[0])
            return printer << symbol_;
        // The side tells maybe_bracket where the argument stands, which matters when the argument
        // is the same operator again.
        return printer << maybe_bracket(*this, *arguments_[0], Left) << " " << symbol_ << " "
                       << maybe_bracket(*this, *arguments_[1], Right);
    }
    void pretty_print_operator(ProcessCompiler::SessionPrinter& printer) const override { printer << symbol_; }
    void pretty_print_operator_description(ProcessCompiler::SessionPrinter&) const override {}
    ProcessCompiler::PrintingInformation pretty_print_information() const override
    {
        return {precedence_, associativity_};
    }
    bool pretty_print_is_same_operator(Process const& other) const override
    {
        // Only the symbol counts, so two ";" processes with different arguments are the same
        // operator. A process of another class makes the cast null and the answer false.
        auto const* infix = dynamic_cast<InfixProcess const*>(&other);
        return infix != nullptr && infix->symbol_ == symbol_;
    }
    ProcessCompiler::RecursionType recursion_type() const override { return ProcessCompiler::Static; }
    bool allows_recursion(unsigned int) const override { return true; }
    bool process_state(unsigned int) const override { return true; }
    ProcessCompiler::EventType discarded_by(unsigned int) const override { return ProcessCompiler::NoEvents; }
    ProcessCompiler::EventType turned_on_by(unsigned int) const override { return ProcessCompiler::NoEvents; }
    bool preferred_compilation_level(bool level) const override { return level; }
    bool is_commutative() const override { return false; }
    unsigned int argument_count() const override { return arguments_[0] ? 2 : 0; }
    ProcessPtr const& argument(unsigned int i) const override { return arguments_[i]; }
    void set_arguments(FixedArray<ProcessPtr> const&) override {}

private:
    std::string symbol_;
    std::uint32_t precedence_;
    Associativity associativity_;
    ProcessPtr arguments_[2];
};

TEST_F(BehaviourPrinting, MaybeBracket)
{
    using ProcessCompiler::ProcessPtr;
    ProcessPtr const p = new InfixProcess("P", 0, NonAssociative);
    ProcessPtr const q = new InfixProcess("Q", 0, NonAssociative);
    InfixProcess const sequence(";", 5, Left);
    ProcessPtr const inner = new InfixProcess(";", 5, Left, p, q);
    // ";" groups to the left, so (P ; Q) ; R needs no brackets but P ; (Q ; R) does. With
    // NonAssociative as the side, the same operator is bracketed too.
    EXPECT_FALSE(maybe_bracket(sequence, *inner, Left).bracketed);
    EXPECT_TRUE(maybe_bracket(sequence, *inner, Right).bracketed);
    EXPECT_TRUE(maybe_bracket(sequence, *inner, NonAssociative).bracketed);
    struct Row {
        std::uint32_t precedence;
        bool bracketed;
    };
    // Against precedence 5, smaller numbers bind tighter and stay bare. An equal 5 is bracketed
    // even on the left, because "[]" is a different operator from ";".
    for (Row const& row : {Row{0, false}, Row{3, false}, Row{5, true}, Row{7, true}})
        EXPECT_EQ(maybe_bracket(sequence, InfixProcess("[]", row.precedence, Left, p, q), Left).bracketed,
                  row.bracketed)
            << row.precedence;
    InfixProcess const nested(";", 5, Left, inner, inner);
    // The same inner object stays bare on the left and is bracketed on the right.
    EXPECT_EQ(nested.to_string(&session, false), "P ; Q ; (P ; Q)");
}

} // namespace
} // namespace Corvane::PrettyPrinter
