#include "sessions/session.h"

#include "assertions/assertion.h"
#include "expressions/expression.h"

namespace Corvane::ProcessCompiler {

Session::InteractiveStatementResult::InteractiveStatementResult() = default;
Session::InteractiveStatementResult::InteractiveStatementResult(InteractiveStatementResult&&) noexcept = default;
Session::InteractiveStatementResult& Session::InteractiveStatementResult::operator=(
    InteractiveStatementResult&&) noexcept = default;
Session::InteractiveStatementResult::~InteractiveStatementResult() = default;

} // namespace Corvane::ProcessCompiler
