#pragma once

// A negated assertion: passes when the assertion it negates fails.

#include <memory>

#include "orvel/assertions/assertion.h"
#include "orvel/export.h"

namespace Orvel::Assertions {

class ORVEL_EXPORT NegatedAssertion : public Assertion {
public:
    ~NegatedAssertion() override;

    // The negated assertion is not offered: always empty.
    std::shared_ptr<Assertion> inner_assertion() const;

protected:
    NegatedAssertion();

private:
    friend class AssertionFactory;
};

} // namespace Orvel::Assertions
