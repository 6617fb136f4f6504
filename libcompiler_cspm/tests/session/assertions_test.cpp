// The assertion callbacks: each kind of compiler assertion over the handles it takes over, and the two
// assertion options (tau priority and partial order reduction) applied to them.
#include "assertions/assertion_strategy.h"
#include "assertions/negated_assertion.h"
#include "assertions/partial_order_reduction_strategy.h"
#include "assertions/property_check_assertions.h"
#include "assertions/refinement_assertion.h"
#include "cspm/csp_expression.h"
#include "cspm/csp_process_expression.h"
#include "cspm/utf32_text.h"
#include "transformations/tau_priority_over.h"
#include "session_fixture.h"

namespace Corvane::ProcessCompiler::CSP::Testing {
namespace {

using Mode = POR::PartialOrderReductionMachine::Mode;

// The tests reach the callbacks directly with stub handles. A handle's text is its identity here,
// so reading the text back shows which handle an assertion holds.
class AssertionCallbacks : public StubbedSession {
protected:
    cspm_handle process(std::string const& text) { return stub.new_handle("expression", text); }
    // Gives "?" for a null expression and for one that is not syntactic, as dynamic_cast yields
    // null for both. A released handle reads as "" in the stub, so a matching text also shows that
    // the handle is still live.
    std::string text_of_handle(ProcessExpression const* expression)
    {
        auto const* syntactic = dynamic_cast<CSPSyntacticProcessExpression const*>(expression);
        return syntactic == nullptr ? "?" : stub.value(syntactic->handle()).text;
    }
    // Builds a new assertion at each call, with its own handle "P". The callback returns a void
    // pointer, and the unique_ptr is its owner until a test calls release() on it.
    std::unique_ptr<Assertion> deadlock_free()
    {
        return std::unique_ptr<Assertion>(static_cast<Assertion*>(
            csp_new_deadlock_free_assertion(session.get(), process("P"), 2, U"a.csp:4:1-20", U"P :[deadlock free]")));
    }
};

TEST_F(AssertionCallbacks, EachKindOverTheExpressionsItTakesOver)
{
    std::unique_ptr<Assertion> const refinement(static_cast<Assertion*>(csp_new_refinement_assertion(
        session.get(), process("SPEC"), 1, process("IMPL"), U"a.csp:1:1-15", U"SPEC [T= IMPL")));
    // The cast to a reference throws on a wrong type, so the test fails here and never reads
    // through a null pointer.
    auto const& r = dynamic_cast<RefinementAssertion const&>(*refinement);
    EXPECT_EQ(r.kind(), 4);
    // The model goes in as a number: the 1 passed above must come back as T, and the 3 passed in
    // the rows below as FD.
    EXPECT_EQ(r.model(), T);
    EXPECT_EQ(text_of_handle(r.specification()), "SPEC");
    EXPECT_EQ(text_of_handle(r.implementation()), "IMPL");
    EXPECT_EQ(r.source_location(), "a.csp:1:1-15");
    EXPECT_EQ(text_of(r), "SPEC [T= IMPL");

    // These three callbacks share one signature, so a single loop covers them. Refinement and
    // trace assertions take further arguments and are checked separately.
    struct Row {
        char const* name;
        void* (*make)(void*, cspm_handle, uint32_t, cspm_char const*, cspm_char const*);
        std::uint8_t kind;
    };
    for (Row const& row : {Row{"deadlock free", &csp_new_deadlock_free_assertion, 1},
                           Row{"deterministic", &csp_new_deterministic_assertion, 2},
                           Row{"livelock free", &csp_new_livelock_free_assertion, 3}}) {
        SCOPED_TRACE(row.name);
        // The é is outside ASCII, so the text comes back intact only if the UTF-32 input is
        // converted to UTF-8 and not narrowed character by character.
        std::unique_ptr<Assertion> const made(
            static_cast<Assertion*>(row.make(session.get(), process("P"), 3, U"l", U"P :[é]")));
        auto const& property = dynamic_cast<PropertyCheckAssertion const&>(*made);
        EXPECT_EQ(property.kind(), row.kind);
        EXPECT_EQ(property.model(), FD);
        EXPECT_EQ(text_of_handle(property.process()), "P");
        EXPECT_EQ(text_of(property), "P :[é]");
    }

    // The array lives on the test's stack. Only the handles in it can be taken over, never the
    // array itself.
    cspm_handle const trace[] = {process("a"), process("b")};
    std::unique_ptr<Assertion> const has_trace(static_cast<Assertion*>(
        csp_new_has_trace_assertion(session.get(), process("P"), trace, 2, 2, U"l", U"P :[has trace]: <a, b>")));
    EXPECT_EQ(has_trace->kind(), 5);
    EXPECT_NE(
        dynamic_cast<CSPEventSequenceExpression const*>(dynamic_cast<HasTraceAssertion const&>(*has_trace).trace()),
        nullptr);

    // release() gives up the only owner of the inner assertion, so from here the negation is
    // responsible for it. Keeping a second owner in the test would free it twice.
    std::unique_ptr<Assertion> const negation(static_cast<Assertion*>(
        csp_new_negated_assertion(session.get(), deadlock_free().release(), U"a.csp:5", U"not P :[deadlock free]")));
    auto const& negated = dynamic_cast<NegatedAssertion const&>(*negation);
    EXPECT_EQ(negated.kind(), 11);
    EXPECT_EQ(negated.source_location(), "a.csp:5");
    EXPECT_EQ(negated.inner().kind(), 1);
}

TEST_F(AssertionCallbacks, PartialOrderReductionTakesOnlyAWholeModeText)
{
    std::unique_ptr<Assertion> const assertion = deadlock_free();
    auto& configurable = dynamic_cast<ConfigurableAssertion&>(*assertion);
    // Holds a reference to the strategy the assertion starts with, so the comparison after the
    // refused modes is against an object that still exists.
    boost::intrusive_ptr<AssertionStrategy> const standard = configurable.strategy();

    EXPECT_EQ(csp_assetion_set_partial_order_reduction_strategy(nullptr, assertion.get(), U"bogus"), 0u);
    // Each character's low byte reads "fast"; the text is no mode.
    EXPECT_EQ(csp_assetion_set_partial_order_reduction_strategy(nullptr, assertion.get(), U"\u0166\u0161\u0173\u0174"),
              0u);
    // Begins with a mode's name but goes on, so matching by prefix would wrongly accept it.
    EXPECT_EQ(csp_assetion_set_partial_order_reduction_strategy(nullptr, assertion.get(), U"fast lane"), 0u);
    EXPECT_EQ(configurable.strategy(), standard) << "a refused mode changes nothing";

    EXPECT_EQ(csp_assetion_set_partial_order_reduction_strategy(nullptr, assertion.get(), U"precise"), 1u);
    // Strategies are compared by pointer, so setting a mode must install the same shared object
    // that instance() returns for it.
    EXPECT_EQ(configurable.strategy(), PartialOrderReductionStrategy::instance(Mode::precise));
    // A null text is accepted and selects the standard mode. It follows "precise" so that the
    // switch back is a visible change.
    EXPECT_EQ(csp_assetion_set_partial_order_reduction_strategy(nullptr, assertion.get(), nullptr), 1u);
    EXPECT_EQ(configurable.strategy(), PartialOrderReductionStrategy::instance(Mode::standard));
    // A refused mode is reported by the 0 result alone and leaves no error text, unlike an option
    // on a negation.
    EXPECT_EQ(callback_error(), "");
}

TEST_F(AssertionCallbacks, TauPriorityAddsOneTransformationOverTickAndTheScriptsSet)
{
    std::unique_ptr<Assertion> const assertion = deadlock_free();
    csp_assertion_transformation_add_tau_priority_over(session.get(), assertion.get(),
                                                       stub.new_handle("expression", "a,b"));
    auto const& transformations = dynamic_cast<ConfigurableAssertion&>(*assertion).transformations();
    // An assertion that stops the test here, because the next line indexes the first element.
    ASSERT_EQ(transformations.size(), 1u);
    auto const* tau_priority = dynamic_cast<TauPriorityOver const*>(transformations[0].get());
    ASSERT_NE(tau_priority, nullptr);
    // The first set does not come from the script: evaluated, it must hold exactly one event, the
    // one the session gives for number 2.
    std::unique_ptr<EventSet> const first = tau_priority->first_set()->evaluate_to_set(*session, nullptr);
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ((*first)[0], session->uncompile_event(2));
    // The second set must still be the unevaluated script expression, which is why its handle's
    // text is the whole "a,b" and not two events.
    auto const* second = dynamic_cast<CSPEventSetExpression const*>(tau_priority->second_set());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(stub.value(second->handle()).text, "a,b");
}

TEST_F(AssertionCallbacks, OptionsOnANegationFailWithTheirText)
{
    std::unique_ptr<Assertion> const negation(
        static_cast<Assertion*>(csp_new_negated_assertion(session.get(), deadlock_free().release(), U"l", U"not")));
    // No result is looked at here, so the error text is what shows that the option was refused.
    csp_assertion_transformation_add_tau_priority_over(session.get(), negation.get(),
                                                       stub.new_handle("expression", "a"));
    EXPECT_EQ(callback_error(), "Options apply only to refinement and property assertions.");
    EXPECT_EQ(csp_assetion_set_partial_order_reduction_strategy(nullptr, negation.get(), U"fast"), 0u);
    EXPECT_EQ(callback_error(), "Options apply only to refinement and property assertions.");
}

TEST_F(AssertionCallbacks, LoadsHandOverTheAssertionsTheCallbacksMake)
{
    // The stub runs this during the load, when it is asked for the file's assertions. It creates
    // them through the real callbacks, on the session pointer the load passes in.
    stub.make_assertions = [this](void* csp_session) {
        return std::vector<void*>{
            csp_new_livelock_free_assertion(csp_session, process("P"), 3, U"a.csp:1", U"P :[divergence free]"),
            csp_new_refinement_assertion(csp_session, process("P"), 2, process("Q"), U"a.csp:2", U"P [F= Q")};
    };
    session->load_file("a.csp");
    // ElementsAre also checks the order, so the session must keep the assertions in the order the
    // callback returned them.
    EXPECT_THAT(assertion_texts(), ::testing::ElementsAre("P :[divergence free]", "P [F= Q"));
}

} // namespace
} // namespace Corvane::ProcessCompiler::CSP::Testing
