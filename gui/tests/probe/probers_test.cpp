// Probeables and probers over the CSPM script of the fixture: the kinds the factory makes, equality and
// hash codes, errors, descriptions under the budget, and transitions computed once and whole.
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include <gtest/gtest.h>

#include "core/pretty_print.h"
#include "gui/probe/machine_prober.h"
#include "gui/probe/process_prober.h"
#include "gui/probe/singleton_prober.h"
#include "lts/node.h"
#include "probe_fixture.h"
#include "runtime/cancellation.h"

namespace Corvane::GUI::Testing {
namespace {

// The events and successor descriptions of a list of transitions.
std::vector<std::pair<QString, QString>> listed(Probeable::Transitions const& transitions)
{
    // Successors are separate objects in each prober, so their texts are copied out to let the
    // lists of two probers be compared by value.
    std::vector<std::pair<QString, QString>> texts;
    for (auto const& [event, successor] : transitions)
        texts.emplace_back(event, successor->description());
    return texts;
}

TEST(Probers, TheFactoryMakesAProcessProberWhereTheSessionKnowsTheNodesProcess)
{
    auto const& session = probe_session();
    struct Case {
        char const* name;
        std::shared_ptr<ProcessCompiler::CSP::CSPSession> compiled_in;
        std::string process;
        bool process_prober;
        QString description;
    };
    std::vector<Case> const cases{
        // The session's process for the node is the definition of P.
        {"a named process", session, "P", true, "a -> b -> P"},
        {"a node without a process", session, "a -> b -> STOP", false, "Unnamed State"},
        {"a machine of another session", other_session(), "P", false, "Unnamed State"},
    };
    // Every machine is probed with probe_session(), including the one compiled elsewhere. That one
    // also comes from a process called P, so the case shows that sharing a name with a definition
    // of the session is not enough to get a process prober.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const machine = compiled_machine(*c.compiled_in, c.process);
        std::unique_ptr<Node> const root = machine->root_node();
        std::unique_ptr<Probeable> const probeable = MachineProber::new_probeable(session, machine, *root, nullptr);
        EXPECT_EQ(dynamic_cast<ProcessProber*>(probeable.get()) != nullptr, c.process_prober);
        EXPECT_EQ(dynamic_cast<MachineProber*>(probeable.get()) != nullptr, !c.process_prober);
        EXPECT_EQ(probeable->description(), c.description);
        EXPECT_EQ(probeable->session(), session);
        EXPECT_NE(probeable->divisible_node(), nullptr);
    }
    // A machine prober of a named node is described by the name.
    auto const machine = compiled_machine(*session, "P");
    // Constructing the prober directly bypasses the factory's choice, so the same kind of node
    // that gave "a -> b -> P" above is now described as "P".
    EXPECT_EQ(MachineProber(session, machine, *machine->root_node()).description(), "P");
}

TEST(Probers, EqualityAndHashCodesAgree)
{
    auto const& session = probe_session();
    auto const machine = compiled_machine(*session, "a -> b -> STOP");
    auto const same_again = compiled_machine(*session, "a -> b -> STOP");
    // The case of different machine objects below means something only if compiling the same text
    // twice gives two objects.
    ASSERT_NE(machine, same_again);
    std::unique_ptr<Node> const root = machine->root_node();
    MachineProber const first(session, machine, *root);
    MachineProber const second(session, machine, *machine->root_node());
    MachineProber const other_machine(session, same_again, *root);
    MachineProber successor(session, machine, *root);
    Probeable* const machine_after_a = successor.transitions().at(0).second;
    // Lazy processes are equal within one context: P loops back to its start.
    auto const process = process_prober("P");
    Probeable* const after_a = process->transitions().at(0).second;
    // From the state after a, the first step is b, back to P, and the second is a, so this is the
    // state b -> P reached a second time through different prober objects.
    Probeable* const after_aba = after_a->transitions().at(0).second->transitions().at(0).second;
    auto const* const prober = dynamic_cast<ProcessProber*>(after_a);
    // Makes a new prober object over the same process and context on each call, so the singletons
    // built from it can be equal only by state, not by pointer.
    auto const same_state = [&] { return new ProcessProber(session, prober->process(), prober->context()); };

    struct Pair {
        char const* name;
        Probeable const& left;
        Probeable const& right;
        bool equal;
    };
    SingletonProber const wrapped(same_state());
    SingletonProber wrapped_again(same_state());
    SingletonProber const wrapped_other(process_prober("Two").release());
    std::vector<Pair> const pairs{
        {"machine probers of one machine and equal nodes", first, second, true},
        {"machine probers of different machine objects", first, other_machine, false},
        {"machine probers of different nodes", first, *machine_after_a, false},
        {"a machine prober and a process prober", first, *process, false},
        {"a process prober and a machine prober", *process, first, false},
        {"process probers of equal processes", *after_a, *after_aba, true},
        {"process probers of different processes", *process, *after_a, false},
        {"a singleton and its own inner probeable", wrapped, *wrapped.inner(), true},
        {"two singletons with equal inner probeables", wrapped, wrapped_again, true},
        {"two singletons with different inner probeables", wrapped, wrapped_other, false},
    };
    for (Pair const& pair : pairs) {
        SCOPED_TRACE(pair.name);
        EXPECT_EQ(pair.left == pair.right, pair.equal);
        // Hash codes are compared for equal pairs only, because unequal probeables may share one
        // without breaking a hash table.
        if (pair.equal) {
            EXPECT_EQ(pair.left.hash_code(), pair.right.hash_code());
        }
    }
    EXPECT_EQ(wrapped.description(), "Root node");
    ASSERT_EQ(wrapped_again.transitions().size(), 1);
    EXPECT_EQ(wrapped_again.transitions()[0].first, QString());
    // Compares pointers: the single transition leads to the inner probeable itself, not to an
    // equal copy.
    EXPECT_EQ(wrapped_again.transitions()[0].second, wrapped_again.inner());
}

TEST(Probers, AFailedEvaluationIsTheProbersOneErrorAndItsOnlyAnswer)
{
    auto const& session = probe_session();
    // The failure is thrown while the constructor evaluates the expression, yet construction
    // succeeds: the prober turns the message into its error. Cancellation is treated differently
    // and leaves the constructor as an exception.
    ProcessProber failed(session, FailingExpression("no such process"), nullptr);
    ASSERT_EQ(failed.errors().first, QStringList{"no such process"});
    EXPECT_TRUE(failed.errors().second.isEmpty());
    EXPECT_TRUE(failed.transitions().isEmpty());
    EXPECT_EQ(failed.divisible_node(), nullptr);
    // Hashed, compared and described without a process.
    EXPECT_EQ(failed.hash_code(), 0u);
    // Without a process there is nothing to compare, so the prober does not even equal itself.
    EXPECT_FALSE(failed == failed);
    EXPECT_EQ(failed.description(), QString());
    // Asked again at the end to show that hashing, comparing and describing added no further
    // errors.
    EXPECT_EQ(failed.errors().first.size(), 1);

    // The script's evaluation fails once the process is expanded.
    auto const lazy = process_prober("Fails");
    // The list is empty although the first operand of the choice offers a: a failure during
    // expansion leaves no partial list. The errors are read after this call because it is what
    // expands the process.
    EXPECT_TRUE(lazy->transitions().isEmpty());
    ASSERT_EQ(lazy->errors().first.size(), 1);
    EXPECT_TRUE(lazy->errors().first[0].contains("head")) << lazy->errors().first[0].toStdString();
    EXPECT_EQ(lazy->divisible_node(), nullptr);
}

TEST(Probers, ASecondCompilerErrorLeavesTheFirstMessageAlone)
{
    // The test keeps its own reference to the process so that it can read the visit count after
    // the prober has used it.
    boost::intrusive_ptr<CountingProcess> const troubled(new CountingProcess(true));
    ProcessProber prober(probe_session(), troubled, nullptr);
    EXPECT_EQ(prober.hash_code(), 0u);
    EXPECT_EQ(prober.description(), QString());
    EXPECT_FALSE(prober == prober);
    // Has to come after the questions above, since the visit count of 0 depends on an error being
    // recorded before the transitions are asked for.
    EXPECT_TRUE(prober.transitions().isEmpty());
    EXPECT_EQ(prober.errors().first, QStringList{"error 1"});
    // With an error recorded the transitions are never computed.
    EXPECT_EQ(troubled->visits(), 0);
}

TEST(Probers, AStateWithoutTransitionsIsComputedOnce)
{
    boost::intrusive_ptr<CountingProcess> const counting(new CountingProcess(false));
    ProcessProber prober(probe_session(), counting, nullptr);
    EXPECT_TRUE(prober.transitions().isEmpty());
    // An empty list alone cannot show whether the transitions were computed, so the second call
    // must be answered from a separate record; a prober that went by the list would visit the
    // process twice.
    EXPECT_TRUE(prober.transitions().isEmpty());
    EXPECT_EQ(counting->visits(), 1);
    EXPECT_TRUE(prober.errors().first.isEmpty());

    auto const stop = process_prober("STOP");
    EXPECT_TRUE(stop->transitions().isEmpty());
    EXPECT_TRUE(stop->errors().first.isEmpty());
}

TEST(Probers, AnAlreadyCancelledEvaluationThrowsOutOfTheConstructor)
{
    Canceller cancelled;
    cancelled.cancel();
    EXPECT_THROW(process_prober("P", &cancelled), CancelledException);
    // Compiled without the canceller, so the cancellation can strike only in the factory, which
    // evaluates the process that the session knows for this node.
    auto const machine = compiled_machine(*probe_session(), "P");
    EXPECT_THROW(MachineProber::new_probeable(probe_session(), machine, *machine->root_node(), &cancelled),
                 CancelledException);
}

TEST(Probers, DescriptionsArePrintedInFullWhateverTheirLength)
{
    auto const* const session = static_cast<ProcessCompiler::Session const*>(probe_session().get());
    // Lengths just below, at and just above 100, and one far beyond it. For 101, 97 leaves
    // remainder 2, giving 2 dd and 17 a: 85 + 12 + 4 = 101.
    for (int length : {98, 99, 100, 101, 160}) {
        SCOPED_TRACE(length);
        std::string const text = process_of_length(length);
        auto const prober = process_prober(text);
        auto const* const process = dynamic_cast<ProcessProber*>(prober.get());
        QString const full = qpretty_print<SessionState>(process->process(), session, false, false, -1);
        // Checks the reference text before using it, so that a wrong length from the helper cannot
        // pass as a match.
        ASSERT_EQ(full.size(), length) << full.toStdString();
        EXPECT_EQ(prober->description(), full);
    }
}

TEST(Probers, AnInterruptedComputationGivesTheWholeListWhenAskedAgain)
{
    auto const& session = probe_session();
    auto const machine = compiled_machine(*session, "a -> STOP [] b -> P");
    std::unique_ptr<Node> const root = machine->root_node();
    struct Case {
        char const* name;
        // A factory rather than a prober, because each case needs two fresh ones: one left
        // undisturbed to give the expected list and one to interrupt.
        std::function<std::unique_ptr<Probeable>()> make;
    };
    std::vector<Case> const cases{
        // The choice's first argument gives its transition before the named second one is expanded.
        {"a process prober", [] { return process_prober("a -> STOP [] Two"); }},
        // The successor after a is a machine state, the one after b a process evaluated with the canceller.
        {"a machine prober", [&] { return std::make_unique<MachineProber>(session, machine, *root); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const whole = c.make();
        auto const expected = listed(whole->transitions());
        // With fewer than two transitions an interruption could not leave a partial list, and the
        // comparison below would prove little.
        ASSERT_GE(expected.size(), 2u);

        auto const interrupted = c.make();
        // The text is dropped. The call comes before the canceller is set, so the interruption
        // meets a prober that has already been described.
        interrupted->description();
        Canceller canceller;
        canceller.cancel();
        interrupted->set_canceller(&canceller);
        EXPECT_THROW(interrupted->transitions(), CancelledException);
        canceller.reset();
        // The same canceller, now reset, is still set during the retry. Comparing whole lists
        // catches transitions lost in the interrupted attempt as well as ones added twice.
        EXPECT_EQ(listed(interrupted->transitions()), expected);
        // The canceller is declared after the prober and so is destroyed first; detaching it keeps
        // the prober from holding a dangling pointer.
        interrupted->set_canceller(nullptr);
    }
}

TEST(Probers, ProcessProbersShareTheirContextWithTheirSuccessors)
{
    // P loops back to its start: after a and b the state equals the one after nothing but a.
    auto const root = process_prober("P");
    // The sizes are asserted at each step because the next line indexes the list, and a failed
    // ASSERT ends the test before that.
    ASSERT_EQ(root->transitions().size(), 1);
    Probeable* const after_a = root->transitions()[0].second;
    ASSERT_EQ(after_a->transitions().size(), 1);
    Probeable* const after_ab = after_a->transitions()[0].second;
    ASSERT_EQ(after_ab->transitions().size(), 1);
    Probeable* const after_aba = after_ab->transitions()[0].second;
    EXPECT_EQ(root->transitions()[0].first, "a");
    EXPECT_EQ(after_a->transitions()[0].first, "b");
    // The two are different objects reached one loop apart, so this equality comes from their
    // processes within the shared context.
    EXPECT_TRUE(*after_a == *after_aba);
    EXPECT_EQ(after_a->hash_code(), after_aba->hash_code());
    // After a the process offers b, and after a and b it offers a, so neighbouring states of the
    // loop must stay distinct.
    EXPECT_FALSE(*after_a == *after_ab);
}

} // namespace
} // namespace Corvane::GUI::Testing
