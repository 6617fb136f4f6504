#include "runtime/cancellation.h"

#include <algorithm>

namespace Corvane {

std::recursive_mutex subscriber_mutex;

void Canceller::cancel()
{
    // Under the lock before the flag: a second cancel() returns only once the
    // first has cancelled every subscriber, so that whoever calls it finds them
    // cancelled on its return.
    std::lock_guard<std::recursive_mutex> lock(subscriber_mutex);
    if (cancelled_.exchange(true, std::memory_order_acq_rel))
        return;
    for (Cancellable* subscriber : subscribers_)
        subscriber->cancel();
}

void Canceller::add_subscriber(Cancellable& subscriber)
{
    std::lock_guard<std::recursive_mutex> lock(subscriber_mutex);
    subscribers_.push_back(&subscriber);
    if (cancelled())
        subscriber.cancel();
}

void Canceller::remove_subscriber(Cancellable& subscriber)
{
    std::lock_guard<std::recursive_mutex> lock(subscriber_mutex);
    auto found = std::find(subscribers_.begin(), subscribers_.end(), &subscriber);
    if (found != subscribers_.end())
        subscribers_.erase(found);
}

} // namespace Corvane
