#pragma once

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace Corvane {

// Anything that must react at once when a canceller it subscribed to is cancelled.
// cancel() may be called more than once for one cancellation and must tolerate it.
class Cancellable {
public:
    virtual ~Cancellable() = default;
    virtual void cancel() = 0;
};

// Guards the subscriber lists of all cancellers and is held while a cancellation
// propagates. Recursive, since a subscribed canceller takes it again.
extern std::recursive_mutex subscriber_mutex;

// Thrown by work that noticed its canceller was cancelled. The work is abandoned,
// not failed.
class CancelledException : public std::runtime_error {
public:
    CancelledException() : std::runtime_error("Cancelled") {}
    ~CancelledException() override = default;
};

// A cooperative cancellation flag that long operations poll. The first cancel()
// after construction or reset() also cancels every subscriber, in subscription
// order. Subscribers are not owned.
class Canceller : public Cancellable {
public:
    Canceller() = default;
    Canceller(Canceller const&) = delete;
    Canceller& operator=(Canceller const&) = delete;
    ~Canceller() override = default;

    void cancel() override;
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
    void reset() { cancelled_.store(false, std::memory_order_release); }
    void throw_if_cancelled() const
    {
        if (cancelled())
            throw CancelledException();
    }

    void add_subscriber(Cancellable& subscriber);
    void remove_subscriber(Cancellable& subscriber);

private:
    std::atomic<bool> cancelled_{false};
    std::vector<Cancellable*> subscribers_;
};

} // namespace Corvane
