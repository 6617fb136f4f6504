/*
 * Starts each assertion on the shared standard strategy, so one is in place even if the script
 * names none, and keeps transformations in the order added, the order in which the determinism
 * check applies them.
 */
#include "assertions/configurable_assertion.h"

#include "assertions/standard_assertion_strategy.h"

namespace Corvane::ProcessCompiler {

ConfigurableAssertion::ConfigurableAssertion(Session& session, std::string const& source_location,
                                             std::string const& text)
    : Assertion(session, source_location, text), strategy_(StandardAssertionStrategy::instance())
{}

ConfigurableAssertion::~ConfigurableAssertion() = default;

void ConfigurableAssertion::add_transformation(std::unique_ptr<ProcessTransformation>& transformation)
{
    transformations_.push_back(std::move(transformation));
}

} // namespace Corvane::ProcessCompiler
