/*
 * Runs a check at most once to completion and gathers the failure records found on the way. Both
 * execute functions wrap their check in execute_with, which clears old results, links the caller's
 * canceller to the internal one and decides whether the outcome counts. Meanwhile
 * add_counterexample stores records under the lock and cancels the internal canceller once enough
 * are held.
 */
#include "refinement/assertion.h"

#include "refinement/progress.h"
#include "runtime/options.h"

namespace Corvane {

Assertion::Assertion() : desired_count_(Options::value<unsigned int>("refinement.desired_counterexample_count"))
{}

Assertion::~Assertion() = default;

void Assertion::add_counterexample(std::unique_ptr<Counterexample::Reconstructor>& record)
{
    std::lock_guard<std::mutex> lock(counterexample_mutex_);
    std::size_t const held = reconstructors_.size();
    // With a desired count of 2, the first record is stored, the second is stored and cancels, and
    // a third is not moved from, so it stays with the caller. A desired count of 0 cancels at the
    // first record and keeps none.
    if (held < desired_count_) {
        reconstructors_.push_back(std::move(record));
        if (held + 1 == desired_count_)
            internal_canceller_.cancel();
    } else if (held == desired_count_) {
        internal_canceller_.cancel();
    }
}

void Assertion::discard_results()
{
    counterexamples_.clear();
    // The lock covers the records because add_counterexample appends to them from worker threads.
    std::lock_guard<std::mutex> lock(counterexample_mutex_);
    reconstructors_.clear();
}

// The run-once protocol around one check. The subscription to the caller's
// canceller is removed on every way out, also when the check throws.
template <class Check>
void Assertion::execute_with(Canceller* canceller, Check const& check)
{
    if (executed_)
        return;
    // Reset before subscribing: reaching the desired count in an earlier run leaves this canceller
    // cancelled, which would otherwise stop the new search at once.
    internal_canceller_.reset();
    discard_results();
    struct Subscription {
        Canceller* canceller;
        Canceller& subscriber;
        ~Subscription()
        {
            if (canceller != nullptr)
                canceller->remove_subscriber(subscriber);
        }
    } subscription{canceller, internal_canceller_};
    if (canceller != nullptr)
        canceller->add_subscriber(internal_canceller_);
    passed_ = check();
    // Set only after the check returns, so a check that throws leaves the assertion not executed
    // and a later call runs it again.
    executed_ = true;
    // Looks at the caller's canceller, not the internal one, because the internal one is also
    // cancelled when enough counterexamples were found, and that run is complete.
    if (canceller != nullptr && canceller->cancelled()) {
        discard_results();
        executed_ = false;
    }
}

void Assertion::execute(Task* task, Canceller* canceller)
{
    execute_with(canceller, [&] { return execute_check(task, canceller); });
}

void Assertion::execute_using_cluster(Cluster::Master& master, Task* task, Canceller* canceller)
{
    execute_with(canceller, [&] { return execute_check_using_cluster(master, task, canceller); });
}

} // namespace Corvane
