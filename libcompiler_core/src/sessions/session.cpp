/*
 * Gives bodies to the few non-abstract parts of the interface: the statement result's special
 * members, defined here because destroying its owning pointers needs Assertion and Expression
 * complete, and the fallback event order by id.
 */
#include "sessions/session.h"

#include <algorithm>

#include "assertions/assertion.h"
#include "expressions/expression.h"

namespace Corvane::ProcessCompiler {

Session::InteractiveStatementResult::InteractiveStatementResult() = default;
Session::InteractiveStatementResult::InteractiveStatementResult(InteractiveStatementResult&&) noexcept = default;
Session::InteractiveStatementResult& Session::InteractiveStatementResult::operator=(
    InteractiveStatementResult&&) noexcept = default;
Session::InteractiveStatementResult::~InteractiveStatementResult() = default;

// Sorts its own copy, so the caller's list keeps its order: {5, 2, 2} comes back as {2, 2, 5},
// repeats kept.
std::vector<unsigned int> Session::events_in_value_order(std::vector<unsigned int> events) const
{
    std::stable_sort(events.begin(), events.end());
    return events;
}

} // namespace Corvane::ProcessCompiler
