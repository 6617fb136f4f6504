#include "refinement/assertion.h"

#include "refinement/refinement_options.h"

namespace Corvane {

namespace {

// Subscribes one canceller to another for as long as it lives.
class Subscription {
public:
    Subscription(Canceller* publisher, Cancellable& subscriber) : publisher_(publisher), subscriber_(subscriber)
    {
        if (publisher_)
            publisher_->add_subscriber(subscriber_);
    }
    ~Subscription()
    {
        if (publisher_)
            publisher_->remove_subscriber(subscriber_);
    }
    Subscription(Subscription const&) = delete;
    Subscription& operator=(Subscription const&) = delete;

private:
    Canceller* publisher_;
    Cancellable& subscriber_;
};

} // namespace

Assertion::Assertion() : desired_count_(Options::value(desired_counterexample_count)) {}

Assertion::~Assertion() = default;

void Assertion::add_counterexample(std::unique_ptr<Counterexample::Reconstructor>& record)
{
    std::lock_guard<std::mutex> const lock(counterexample_mutex_);
    std::size_t const held = reconstructors_.size();
    if (held < desired_count_) {
        reconstructors_.push_back(std::move(record));
        if (held + 1 == desired_count_)
            internal_canceller_.cancel();
    } else if (held == desired_count_) {
        internal_canceller_.cancel();
    }
}

template <class Check>
void Assertion::run_once(Canceller* canceller, Check const& check)
{
    if (executed_)
        return;
    internal_canceller_.reset();
    {
        Subscription const subscription(canceller, internal_canceller_);
        bool const result = check();
        executed_ = true;
        passed_ = result;
    }
    if (canceller && canceller->cancelled()) {
        std::lock_guard<std::mutex> const lock(counterexample_mutex_);
        counterexamples_.clear();
        reconstructors_.clear();
        executed_ = false;
    }
}

void Assertion::execute(Task* task, Canceller* canceller)
{
    run_once(canceller, [&] { return execute_check(task, canceller); });
}

void Assertion::execute_using_cluster(Cluster::Master& master, Task* task, Canceller* canceller)
{
    run_once(canceller, [&] { return execute_check_using_cluster(master, task, canceller); });
}

} // namespace Corvane
