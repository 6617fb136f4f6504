#pragma once

// The process-wide queue of checks of interactive assertions: a ticket lock
// that lets one compilation-and-check run at a time in the whole program, in the
// order in which the runs drew their tickets, and the thread pool those runs use.
// Runs wait for their turn on threads of that pool, so that waiting checks never
// hold threads of Qt's global pool, where print statements are evaluated and
// counterexamples divided.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include <QThreadPool>

namespace Corvane::GUI {

// One instance, made on first use and destroyed at exit. Any thread may call it.
class AssertionQueue {
public:
    using Ticket = std::uint64_t;

    static AssertionQueue& instance();

    // Where runs of interactive assertions wait and work: up to
    // `maximum_runs` at once; further runs wait in the pool's own queue, in order.
    QThreadPool& thread_pool() { return pool_; }

    Ticket draw_ticket();
    bool turn_has_come(Ticket ticket) const;
    // Blocks until the ticket is served.
    void wait_for_turn(Ticket ticket);
    // Waits for the ticket's turn, if it has not come yet, and passes the turn on.
    void finish_turn(Ticket ticket);

    static constexpr int maximum_runs = 64;

private:
    AssertionQueue();

    mutable std::mutex mutex_;
    std::condition_variable turn_passed_;
    Ticket served_ = 0;
    Ticket issued_ = 0;
    QThreadPool pool_;
};

} // namespace Corvane::GUI
