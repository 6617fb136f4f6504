/*
 * Runs the inner assertion by either route and returns the opposite of its verdict.
 */
#include "refinement/negated_assertion.h"

#include "refinement/progress.h"

namespace Corvane {

NegatedAssertion::~NegatedAssertion() = default;

std::unique_ptr<Progress> NegatedAssertion::progress() const
{
    return inner_->progress();
}

bool NegatedAssertion::execute_check(Task* task, Canceller* canceller)
{
    // The verdict is read only after execute returns; an exception from it leaves this call
    // without a result.
    inner_->execute(task, canceller);
    return !inner_->passed();
}

bool NegatedAssertion::execute_check_using_cluster(Cluster::Master& master, Task* task, Canceller* canceller)
{
    inner_->execute_using_cluster(master, task, canceller);
    return !inner_->passed();
}

} // namespace Corvane
