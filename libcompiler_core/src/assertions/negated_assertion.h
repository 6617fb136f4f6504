#pragma once

// The negation of another assertion of a script: it passes where the inner
// assertion fails. The inner assertion keeps its own strategy and
// transformations; the negation has none.

#include <memory>
#include <string>

#include "assertions/assertion.h"

namespace Corvane::ProcessCompiler {

// Owns the inner assertion; owned as Assertion is. Its compile holds its own
// lock while the inner assertion takes the inner lock (outer before inner).
class NegatedAssertion : public Assertion {
public:
    // Takes the inner assertion; the caller's owner is left empty.
    NegatedAssertion(Session& session, std::unique_ptr<Assertion>& inner, std::string const& source_location,
                     std::string const& text);
    ~NegatedAssertion() override;

    std::uint8_t kind() const override { return 11; }
    Assertion& inner() { return *inner_; }
    Assertion const& inner() const { return *inner_; }

protected:
    // The engine negation of the inner assertion's compiled engine assertion.
    boost::intrusive_ptr<Corvane::Assertion> internal_compile(Task* task, Canceller* canceller) override;

private:
    std::unique_ptr<Assertion> inner_;
};

} // namespace Corvane::ProcessCompiler
