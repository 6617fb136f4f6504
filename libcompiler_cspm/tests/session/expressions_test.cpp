// CSPM expressions, events and process names over the bridge stub: evaluation through thread handles
// (cancellation, errors, handles), comparing, hashing and printing, and evaluations on several threads
// while the session's handle loads.
#include <latch>
#include <thread>

#include "compiler/compiler.h"
#include "csp/hide_operator.h"
#include "cspm/csp_event_set.h"
#include "cspm/csp_expression.h"
#include "cspm/csp_process_expression.h"
#include "cspm/csp_process_name.h"
#include "cspm/handle_hash.h"
#include "processes/int_event.h"
#include "processes/operator_process.h"
#include "runtime/cancellation.h"
#include "session_fixture.h"

namespace Corvane::ProcessCompiler::CSP::Testing {
namespace {

using ::testing::ElementsAre;

// Runs expressions against a stubbed bridge and checks what reaches the caller: a value, an error
// text or a cancellation. A test sets the stub's hooks first, wraps stub handles in expression
// objects, evaluates them through the fixture's session or a thread session, then looks at the
// results and the stub's call counts. The cancelling hook reports status 0, so a cancellation seen
// by the caller can come from the canceller alone. The fixture's tear-down fails a test that
// leaves handles unreleased.
class Expressions : public StubbedSession {
protected:
    // Makes a new handle per call, which the expression object built on it has to release: the
    // tests do not free it themselves, and the tear-down expects no live handle.
    cspm_handle expression(std::string const& text) { return stub.new_handle("expression", text); }
    // Fires the canceller while the stub evaluates.
    void cancel_while_evaluating()
    {
        stub.during_evaluation = [](Canceller* canceller) {
            canceller->cancel();
            return cspm_status{0};
        };
    }
};

TEST_F(Expressions, ACancellerThatFiresDuringEvaluationWinsOverTheStatus)
{
    Canceller canceller;
    cancel_while_evaluating();
    CSPExpression const value(expression("1 + 1"));
    EXPECT_THROW(value.evaluate_to_string(*session, &canceller), CancelledException);

    // A canceller stays cancelled until it is reset. Without the reset the next expectation could
    // pass on the earlier cancellation, without the hook having fired during this evaluation.
    canceller.reset();
    CSPSyntacticProcessExpression const process(expression("P"));
    std::unique_ptr<CSPSession::ThreadedSession> const thread = session->new_threaded_session();
    EXPECT_THROW(process.evaluate_to_process_handle(*thread, &canceller), CancelledException);

    canceller.reset();
    // Strict evaluation takes its canceller from the compiler, not from an argument as the other
    // evaluations do.
    Compiler compiler(*session, T, nullptr, &canceller);
    EXPECT_THROW(process.evaluate_to_process_strictly(compiler), CancelledException);
    // Cancelling after the evaluation stops the work before the second bridge call, the one that
    // builds the process.
    EXPECT_EQ(stub.calls("cspm_session_thread_recursively_construct_process"), 0);

    // The status is looked at first for event sets and sequences, then the canceller.
    canceller.reset();
    CSPEventSetExpression const set(expression("a,b"));
    EXPECT_THROW(set.evaluate_to_set(*session, &canceller), CancelledException);
    canceller.reset();
    cspm_handle const events[] = {expression("a")};
    CSPEventSequenceExpression const trace(events, 1);
    EXPECT_THROW(trace.evaluate_to_sequence(*session, &canceller), CancelledException);
}

TEST_F(Expressions, AFailedEvaluationGivesTheThreadHandlesError)
{
    // Status 1 with a null canceller leaves the error as the single way out, and its text must
    // arrive unaltered from all three kinds of expression.
    stub.during_evaluation = [](Canceller*) { return cspm_status{1}; };
    stub.error_text = "a.csp:2:1-9: Error: head of empty list";
    CSPExpression const value(expression("head(<>)"));
    EXPECT_EQ(error_of([&] { value.evaluate_to_string(*session, nullptr); }), stub.error_text);
    CSPEventSetExpression const set(expression("a"));
    EXPECT_EQ(error_of([&] { set.evaluate_to_set(*session, nullptr); }), stub.error_text);
    CSPSyntacticProcessExpression const process(expression("P"));
    Compiler compiler(*session, F, nullptr, nullptr);
    EXPECT_EQ(error_of([&] { process.evaluate_to_process_strictly(compiler); }), stub.error_text);
}

TEST_F(Expressions, ValuesSetsAndSequencesEvaluate)
{
    EXPECT_EQ(CSPExpression(expression("{1}")).evaluate_to_string(*session, nullptr), "value of {1}");
    std::unique_ptr<EventSet> const set = CSPEventSetExpression(expression("a,b")).evaluate_to_set(*session, nullptr);
    ASSERT_NE(dynamic_cast<CSPEventSet*>(set.get()), nullptr);
    ASSERT_EQ(set->size(), 2u);
    // Compares addresses: the set holds the very event object the stub keeps for the name, not an
    // equal copy.
    EXPECT_EQ((*set)[0].get(), csp_event(event("a")));
    EXPECT_EQ(CSPEventSetExpression(expression("")).evaluate_to_set(*session, nullptr)->size(), 0u);

    // Unlike a set, a sequence keeps order and repeats: b, a, b gives three entries, and the first
    // and last are the same object.
    cspm_handle const events[] = {expression("b"), expression("a"), expression("b")};
    CSPEventSequenceExpression const trace(events, 3);
    std::unique_ptr<std::vector<EventPtr>> const sequence = trace.evaluate_to_sequence(*session, nullptr);
    ASSERT_EQ(sequence->size(), 3u);
    EXPECT_EQ((*sequence)[0].get(), csp_event(event("b")));
    EXPECT_EQ((*sequence)[2], (*sequence)[0]);
    EXPECT_EQ(trace.evaluate_to_string(*session, nullptr), "<b, a, b>");
    // Taken after the evaluations above, so that the empty sequence below can be shown to open no
    // further thread session.
    int const threads = stub.calls("cspm_session_new_threaded");
    EXPECT_TRUE(CSPEventSequenceExpression(nullptr, 0).evaluate_to_sequence(*session, nullptr)->empty());
    EXPECT_EQ(stub.calls("cspm_session_new_threaded"), threads) << "an empty sequence asks nothing";
}

TEST_F(Expressions, ProcessExpressions)
{
    CSPSyntacticProcessExpression const syntactic(expression("P"));
    CSPEvaluatedProcessExpression const evaluated(stub.new_handle("process", "Q"));
    // Printing must not open a thread session, hence the count before and after. The text is the
    // fixed word "Process" for both kinds of expression.
    int const before = stub.calls("cspm_session_new_threaded");
    EXPECT_EQ(syntactic.evaluate_to_string(*session, nullptr), "Process");
    EXPECT_EQ(evaluated.evaluate_to_string(*session, nullptr), "Process");
    EXPECT_EQ(stub.calls("cspm_session_new_threaded"), before) << "printing a process asks the bridge nothing";

    std::unique_ptr<CSPSession::ThreadedSession> const thread = session->new_threaded_session();
    // Each call gives the caller a handle of its own to release, distinct from the expression's.
    // Were the expression's own handle returned, OwnedHandle would release it under the
    // expression, which still holds it.
    OwnedHandle const first(evaluated.evaluate_to_process_handle(*thread, nullptr));
    OwnedHandle const second(evaluated.evaluate_to_process_handle(*thread, nullptr));
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(first.get(), evaluated.handle());
    EXPECT_EQ(stub.value(first.get()).text, "Q");
    EXPECT_EQ(stub.value(second.get()).text, "Q");

    Compiler compiler(*session, FD, nullptr, nullptr);
    ProcessPtr const stop = syntactic.evaluate_to_process_strictly(compiler);
    ASSERT_NE(stop, nullptr);
    // A count of 1 means the returned pointer is the sole owner: neither the compiler nor the
    // session kept a reference, and the one the bridge handed over was not counted twice.
    EXPECT_EQ(stop->reference_count(), 1);
    EXPECT_EQ(stop->kind(), ExternalChoiceProcessKind);
    EXPECT_EQ(stub.calls("cspm_session_thread_recursively_construct_process"), 1);
}

TEST_F(Expressions, EventsAndNamesCompareAndHashByHandle)
{
    cspm_handle const handle = stub.new_handle("event", "a");
    // Two objects are about to wrap this one handle, so the stub is told that it is shared before
    // either exists.
    stub.share(handle);
    EventPtr const one(new CSPEvent(handle)), same(new CSPEvent(handle));
    // The clone stands for the same value under a different handle. Equality goes by the handle,
    // so the two events differ although both are "a".
    EventPtr const other(new CSPEvent(cspm_clone_stable_pointer(handle)));
    EXPECT_EQ(*one, *same);
    EXPECT_EQ(one->hash_code(), same->hash_code());
    EXPECT_NE(*one, *other) << "another handle is another event";
    EXPECT_EQ(one->hash_code(), handle_hash(handle));
    // Pins the function itself to a known result; the line above would hold for any hash that both
    // sides share.
    EXPECT_EQ(handle_hash(reinterpret_cast<cspm_handle>(std::uintptr_t{0x1000})), 0x3c1bf9edf99a664ULL);

    // An integer event is unequal without a look at handles: kind 0 is no CSPM event.
    IntEvent const number(reinterpret_cast<std::uintptr_t>(handle) & 0xffffffffu);
    EXPECT_NE(*one, number);
    EXPECT_FALSE(*one == number);

    cspm_handle const p = stub.new_handle("name", "P");
    stub.share(p);
    ProcessNamePtr const name(new CSPProcessName(p)), twin(new CSPProcessName(p));
    // The same text "P" under a new handle: names, like events, are not compared by text.
    ProcessNamePtr const q(new CSPProcessName(stub.new_handle("name", "P")));
    EXPECT_EQ(*name, *twin);
    EXPECT_EQ(name->hash_code(), handle_hash(p));
    EXPECT_NE(*name, *q);
}

TEST_F(Expressions, EventsNamesAndSetsPrintThroughTheBridge)
{
    EventPtr const a = csp_event(event("a"));
    EXPECT_EQ(a->to_string(session.get(), false), "a");
    EXPECT_EQ(a->to_string(session.get(), true), "a…");
    ProcessNamePtr const name(new CSPProcessName(stub.new_handle("name", "P(1)")));
    EXPECT_EQ(name->to_string(session.get(), false), "P(1)");

    // Compiling in this order fixes the ids: 1 and 2 belong to tau and tick, so a gets 3 and b
    // gets 4, the two ids put in the bit set below.
    id("a");
    id("b");
    BitSet ids;
    ids.insert(3);
    ids.insert(4);
    std::unique_ptr<EventSet> const set = session->uncompile_event_set(ids);
    // The set has to be printed by one call for the whole set, so the count of single-event prints
    // must stay where it is.
    int const events_printed = stub.calls("cspm_pretty_print_event");
    EXPECT_EQ(set->to_string(session.get(), true), "{a, b}");
    EXPECT_EQ(stub.calls("cspm_pretty_print_event_set"), 1);
    EXPECT_EQ(stub.calls("cspm_pretty_print_event"), events_printed);
    EXPECT_EQ(session->uncompile_event_set(BitSet())->to_string(session.get(), false), "{}");
}

TEST_F(Expressions, ThreadHandlesEvaluateWhileTheSessionLoads)
{
    // The first latch holds back the load until both evaluations are inside the bridge. The second
    // makes the two evaluations and the load meet, so that all three intern events at the same
    // time.
    std::latch evaluating(2), together(3);
    // Fifty requests for 25 names, each name twice, so threads race both to add an event and to
    // find one already added. The resulting process keeps the ids it was given.
    auto intern = [this](void* csp_session, std::string const& prefix) {
        std::vector<void*> made;
        for (int i = 0; i < 50; ++i)
            made.push_back(stub.event(session->handle(), prefix + std::to_string(i % 25)));
        return cspm_process_compiler_new_hiding(csp_session, made.data(), static_cast<uint32_t>(made.size()));
    };
    stub.construct = [&](void* csp_session) {
        evaluating.count_down();
        together.arrive_and_wait();
        return intern(csp_session, "e");
    };
    stub.during_load = [&](cspm_handle) {
        together.arrive_and_wait();
        // The load has no use for the process it made, so it gives it back at once; those of the
        // evaluations go to their callers.
        process_compiler_process_free(intern(session.get(), "e"));
    };
    // Sized before the threads start: each thread writes its own slot, so the vector needs no
    // lock, and the slots are read after the joins.
    std::vector<ProcessPtr> results(2);
    std::vector<std::thread> evaluations;
    for (std::size_t i = 0; i < 2; ++i)
        evaluations.emplace_back([&, i] {
            CSPSyntacticProcessExpression const process(expression("P"));
            Compiler compiler(*session, T, nullptr, nullptr);
            results[i] = process.evaluate_to_process_strictly(compiler);
        });
    evaluating.wait();
    session->load_file("a.csp");
    for (std::thread& evaluation : evaluations)
        evaluation.join();
    ASSERT_NE(results[0], nullptr);
    ASSERT_NE(results[1], nullptr);
    EXPECT_EQ(*static_cast<OperatorProcess&>(*results[0]).process_operator(),
              *static_cast<OperatorProcess&>(*results[1]).process_operator())
        << "the same events got the same ids on every thread";
    // Ids 1 and 2 are tau and tick, and the 25 names take 3 to 27. Id 28 must be free; an event
    // interned twice in the race would have taken it.
    EXPECT_EQ(session->uncompile_event(2 + 25 + 1), nullptr);
}

} // namespace
} // namespace Corvane::ProcessCompiler::CSP::Testing
