#pragma once

// The negation of an engine assertion: it passes exactly when the assertion it
// wraps fails, and reports the wrapped assertion's counterexamples, progress
// and storage figures as its own.

#include "refinement/assertion.h"

namespace Corvane {

// Holds one reference to the inner assertion. Running the negation runs the
// inner assertion with the same task and canceller (an inner assertion that was
// executed already is only read), so a cancelled run leaves both not executed.
// Calling rules as Assertion.
class NegatedAssertion : public Assertion {
public:
    explicit NegatedAssertion(AssertionPtr const& inner) : inner_(inner) {}
    ~NegatedAssertion() override;

    int kind() const override { return 0; }
    bool is_negated() const override { return !inner_->is_negated(); }
    Counterexamples const& counterexamples() const override { return inner_->counterexamples(); }
    std::unique_ptr<Progress> progress() const override;
    std::pair<std::uint32_t, std::uint32_t> per_node_storage() const override { return inner_->per_node_storage(); }

    AssertionPtr get_inner_assertion() const { return inner_; }

protected:
    bool execute_check(Task* task, Canceller* canceller) override;
    bool execute_check_using_cluster(Cluster::Master& master, Task* task, Canceller* canceller) override;

private:
    AssertionPtr inner_;
};

} // namespace Corvane
