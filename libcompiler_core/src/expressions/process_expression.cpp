#include "expressions/process_expression.h"

namespace Corvane::ProcessCompiler {

std::string PreEvaluatedProcessExpression::evaluate_to_string(Session const& session, Canceller*) const
{
    return process_->to_string(&session, false);
}

} // namespace Corvane::ProcessCompiler
