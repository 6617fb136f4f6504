/*
 * Gives operators a default that never calls the visitor and stops the program; operators with
 * high-level transitions override it.
 */
#include "processes/operator.h"

#include "processes/high_level_transitions.h"

namespace Corvane::ProcessCompiler {

void Operator::visit_high_level_transitions(std::vector<BitSet> const&, Process::HighLevelTransitionVisitor const&,
                                            Arguments const&) const
{
    recursive_high_level_unsupported();
}

} // namespace Corvane::ProcessCompiler
