#pragma once

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <utility>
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

    // Marks a canceller whose cancellation the end of the process soon follows (a
    // program's one canceller): work it stopped may then leave what it built to
    // the process's end instead of freeing millions of pieces one by one. Set
    // before any work sees the canceller.
    void set_ends_process() { ends_process_ = true; }
    // Cancelled, and the process ends soon.
    bool process_ending() const { return ends_process_ && cancelled(); }

private:
    std::atomic<bool> cancelled_{false};
    bool ends_process_ = false;
    std::vector<Cancellable*> subscribers_;
};

// Moves the value into storage that is never freed, for a structure of millions
// of pieces that a run ending after a cancellation would otherwise spend
// seconds freeing just before the process's end releases it all at once.
template <class T>
void leave_to_process_end(T& value)
{
    (void)new T(std::move(value));
}

} // namespace Corvane
