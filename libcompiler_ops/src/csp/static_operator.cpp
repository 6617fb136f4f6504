/*
 * Refuses the question of what turns an argument on, since process_state reports each one as on.
 */
#include "csp/static_operator.h"

#include "csp/conventions.h"

namespace Corvane::ProcessCompiler::CSP {

EventType StaticOperator::turned_on_by(unsigned int) const
{
    question_never_asked("An operator whose arguments all start on", "what turns an argument on");
}

} // namespace Corvane::ProcessCompiler::CSP
