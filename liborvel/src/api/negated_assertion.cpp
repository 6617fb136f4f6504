/*
 * Gives NegatedAssertion its out-of-line constructor and destructor, and an inner_assertion whose
 * result is a null pointer.
 */
#include "orvel/assertions/negated_assertion.h"

namespace Orvel::Assertions {

NegatedAssertion::NegatedAssertion() = default;
NegatedAssertion::~NegatedAssertion() = default;

std::shared_ptr<Assertion> NegatedAssertion::inner_assertion() const
{
    return nullptr;
}

} // namespace Orvel::Assertions
