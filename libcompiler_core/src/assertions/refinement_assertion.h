#pragma once

// A refinement assertion of a script: a SPEC process, an implementation and
// the model (T, F or FD) in which the implementation must refine the
// SPEC process. The model is always written out; Default is refused.

#include <memory>
#include <string>

#include "assertions/configurable_assertion.h"
#include "compiler/semantic_model.h"
#include "expressions/process_expression.h"

namespace Corvane::ProcessCompiler {

// Owned as Assertion is. The two process expressions are dropped by the
// compile that succeeds; the accessors give null afterwards.
class RefinementAssertion : public ConfigurableAssertion {
public:
    // Takes both expressions; the callers' owners are left empty.
    RefinementAssertion(Session& session, std::unique_ptr<ProcessExpression>& specification, SemanticModel model,
                        std::unique_ptr<ProcessExpression>& implementation, std::string const& source_location,
                        std::string const& text);
    ~RefinementAssertion() override;

    std::uint8_t kind() const override { return 4; }
    ProcessExpression const* specification() const { return specification_.get(); }
    ProcessExpression const* implementation() const { return implementation_.get(); }
    // As written: Default stays Default.
    SemanticModel model() const { return model_; }

protected:
    // Throws UnsupportedSemanticModelForAssertionError for a model other than T, F and FD.
    boost::intrusive_ptr<Corvane::Assertion> internal_compile(Task* task, Canceller* canceller) override;

private:
    std::unique_ptr<ProcessExpression> specification_;
    SemanticModel model_;
    std::unique_ptr<ProcessExpression> implementation_;
};

} // namespace Corvane::ProcessCompiler
