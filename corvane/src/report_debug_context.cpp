/*
 * Builds the debug context from the counterexample's dynamic type: the first cast that succeeds
 * picks the constructor.
 */
#include "report_debug_context.h"

#include "refinement/counterexamples/eliding_behaviour_debug_context.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_counterexample.h"
#include "runtime/fatal_error.h"

namespace Corvane {

std::unique_ptr<BehaviourDebugContext> make_report_debug_context(Counterexample const& counterexample)
{
    if (auto const* violation = dynamic_cast<SpecificationViolationCounterexample const*>(&counterexample))
        return std::make_unique<ElidingBehaviourDebugContext>(*violation);
    if (auto const* property = dynamic_cast<PropertyCounterexample const*>(&counterexample))
        return std::make_unique<ElidingBehaviourDebugContext>(*property);
    // Reached when neither cast matches, so a new kind of counterexample needs its own branch
    // above before a report can divide it.
    panic("The report cannot debug a counterexample of type " + std::to_string(counterexample.type()) + ".");
}

} // namespace Corvane
