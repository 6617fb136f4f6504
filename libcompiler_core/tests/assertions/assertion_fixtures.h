#pragma once

// What the tests of compiler assertions share: a session, assertions of every
// kind over stand-in processes, and a strategy that builds a trivial engine
// check, counts its calls, remembers the model it was asked for and can be
// told to fail.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "assertions/negated_assertion.h"
#include "assertions/property_check_assertions.h"
#include "assertions/refinement_assertion.h"
#include "assertions/standard_assertion_strategy.h"
#include "refinement/property_assertion.h"
#include "support/compiler_fixtures.h"
#include "support/test_machines.h"

namespace Corvane::ProcessCompiler::Testing {

// Throws what the test sets before answering; any thread may call it.
class StubStrategy : public AssertionStrategy {
public:
    SessionPrinter& pretty_print(SessionPrinter& printer) const override { return printer << "stub"; }

    EngineAssertionPtr compile_assertion(RefinementAssertion const& assertion, Task*, Canceller*) const override
    {
        return answer(assertion.model());
    }
    EngineAssertionPtr compile_assertion(DeadlockFreeAssertion const& assertion, Task*, Canceller*) const override
    {
        return answer(assertion.model());
    }
    EngineAssertionPtr compile_assertion(DeterministicAssertion const& assertion, Task*, Canceller*) const override
    {
        return answer(assertion.model());
    }
    EngineAssertionPtr compile_assertion(LivelockFreeAssertion const& assertion, Task*, Canceller*) const override
    {
        return answer(assertion.model());
    }
    EngineAssertionPtr compile_assertion(HasTraceAssertion const& assertion, Task*, Canceller*) const override
    {
        return answer(assertion.model());
    }

    // Called before each answer; may throw.
    std::function<void()> before_answer;
    mutable std::atomic<int> calls{0};
    mutable std::atomic<SemanticModel> last_model{Default};

private:
    EngineAssertionPtr answer(SemanticModel model) const
    {
        ++calls;
        last_model = model;
        if (before_answer)
            before_answer();
        return new Corvane::DeadlockFreeAssertion(semantic_model_for_model(FD), chain_machine(), nullptr);
    }
};

inline std::unique_ptr<ProcessExpression> process_expression(std::string const& word)
{
    return std::make_unique<PreEvaluatedProcessExpression>(leaf(word));
}

// An assertion of the kind (1 to 5: deadlock freedom, determinism, livelock
// freedom, refinement, has-trace) in the model, with the strategy.
inline std::unique_ptr<ConfigurableAssertion> make_assertion(Session& session, int kind, SemanticModel model,
                                                             boost::intrusive_ptr<AssertionStrategy> const& strategy)
{
    std::unique_ptr<ProcessExpression> process = process_expression("P");
    std::unique_ptr<ConfigurableAssertion> assertion;
    std::string const text = "assertion " + std::to_string(kind);
    if (kind == 1) {
        assertion = std::make_unique<DeadlockFreeAssertion>(session, process, model, "here", text);
    } else if (kind == 2) {
        assertion = std::make_unique<DeterministicAssertion>(session, process, model, "here", text);
    } else if (kind == 3) {
        assertion = std::make_unique<LivelockFreeAssertion>(session, process, model, "here", text);
    } else if (kind == 4) {
        std::unique_ptr<ProcessExpression> specification = process_expression("S");
        assertion = std::make_unique<RefinementAssertion>(session, specification, model, process, "here", text);
    } else {
        std::unique_ptr<EventSequenceExpression> trace =
            std::make_unique<PreEvaluatedEventSequenceExpression>(std::vector<unsigned int>{});
        assertion = std::make_unique<HasTraceAssertion>(session, process, trace, model, "here", text);
    }
    assertion->set_strategy(strategy);
    return assertion;
}

} // namespace Corvane::ProcessCompiler::Testing
