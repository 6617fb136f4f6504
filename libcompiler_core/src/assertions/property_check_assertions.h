#pragma once

// The assertions that check one property of one process: deadlock freedom,
// determinism, livelock (divergence) freedom and the presence of a trace. Each
// has a default model, used when the script names none, and a set of models it
// can be checked in; each asks its own operation of the strategy.

#include <memory>
#include <string>

#include "assertions/configurable_assertion.h"
#include "compiler/semantic_model.h"
#include "expressions/expression.h"
#include "expressions/process_expression.h"

namespace Corvane::ProcessCompiler {

// Owned as Assertion is. The process expression is dropped by the compile that
// succeeds; process() gives null afterwards.
class PropertyCheckAssertion : public ConfigurableAssertion {
public:
    // Takes the expression; the caller's owner is left empty. Default stands for default_model().
    PropertyCheckAssertion(Session& session, std::unique_ptr<ProcessExpression>& process, SemanticModel model,
                           std::string const& source_location, std::string const& text);
    ~PropertyCheckAssertion() override;

    ProcessExpression const* process() const { return process_.get(); }
    // The model as written, or default_model() when it is Default.
    SemanticModel model() const { return model_ == Default ? default_model() : model_; }

    // Asks the strategy's operation for this kind of assertion.
    virtual boost::intrusive_ptr<Corvane::Assertion> construct_assertion(Task* task, Canceller* canceller) const = 0;
    virtual SemanticModel default_model() const { return FD; }
    virtual bool is_supported_model(SemanticModel model) const = 0;

protected:
    // Throws UnsupportedSemanticModelForAssertionError for a model the kind does not support.
    boost::intrusive_ptr<Corvane::Assertion> internal_compile(Task* task, Canceller* canceller) final;

private:
    std::unique_ptr<ProcessExpression> process_;
    SemanticModel model_;
};

// Kind 1; checked in F or FD.
class DeadlockFreeAssertion : public PropertyCheckAssertion {
public:
    using PropertyCheckAssertion::PropertyCheckAssertion;

    std::uint8_t kind() const override { return 1; }
    boost::intrusive_ptr<Corvane::Assertion> construct_assertion(Task* task, Canceller* canceller) const override;
    bool is_supported_model(SemanticModel model) const override { return model == F || model == FD; }
};

// Kind 2; checked in F or FD.
class DeterministicAssertion : public PropertyCheckAssertion {
public:
    using PropertyCheckAssertion::PropertyCheckAssertion;

    std::uint8_t kind() const override { return 2; }
    boost::intrusive_ptr<Corvane::Assertion> construct_assertion(Task* task, Canceller* canceller) const override;
    bool is_supported_model(SemanticModel model) const override { return model == F || model == FD; }
};

// Kind 3: divergence freedom; checked in FD only.
class LivelockFreeAssertion : public PropertyCheckAssertion {
public:
    using PropertyCheckAssertion::PropertyCheckAssertion;

    std::uint8_t kind() const override { return 3; }
    boost::intrusive_ptr<Corvane::Assertion> construct_assertion(Task* task, Canceller* canceller) const override;
    bool is_supported_model(SemanticModel model) const override { return model == FD; }
};

// Kind 5; checked in T, F or FD. The trace expression is kept for the
// assertion's whole life.
class HasTraceAssertion : public PropertyCheckAssertion {
public:
    // Takes both expressions; the callers' owners are left empty.
    HasTraceAssertion(Session& session, std::unique_ptr<ProcessExpression>& process,
                      std::unique_ptr<EventSequenceExpression>& trace, SemanticModel model,
                      std::string const& source_location, std::string const& text);
    ~HasTraceAssertion() override;

    std::uint8_t kind() const override { return 5; }
    EventSequenceExpression const* trace() const { return trace_.get(); }
    boost::intrusive_ptr<Corvane::Assertion> construct_assertion(Task* task, Canceller* canceller) const override;
    bool is_supported_model(SemanticModel model) const override { return ProcessCompiler::is_supported_model(model); }

private:
    std::unique_ptr<EventSequenceExpression> trace_;
};

} // namespace Corvane::ProcessCompiler
