/*
 * Serves checks in ticket order by comparing each ticket with one counter under the mutex; every
 * ticket drawn must be finished once, or the later ones wait forever.
 */
#include "core/input/assertion_queue.h"

namespace Corvane::GUI {

AssertionQueue::AssertionQueue()
{
    pool_.setMaxThreadCount(maximum_runs);
}

AssertionQueue& AssertionQueue::instance()
{
    static AssertionQueue queue;
    return queue;
}

AssertionQueue::Ticket AssertionQueue::draw_ticket()
{
    std::lock_guard<std::mutex> const lock(mutex_);
    return issued_++;
}

bool AssertionQueue::turn_has_come(Ticket ticket) const
{
    std::lock_guard<std::mutex> const lock(mutex_);
    return served_ == ticket;
}

void AssertionQueue::wait_for_turn(Ticket ticket)
{
    std::unique_lock<std::mutex> lock(mutex_);
    turn_passed_.wait(lock, [&] { return served_ == ticket; });
}

void AssertionQueue::finish_turn(Ticket ticket)
{
    std::unique_lock<std::mutex> lock(mutex_);
    turn_passed_.wait(lock, [&] { return served_ == ticket; });
    ++served_;
    // All waiters share one condition variable and at most one ticket matches, so waking a single
    // thread could wake the wrong one.
    turn_passed_.notify_all();
}

} // namespace Corvane::GUI
