/*
 * Tests a cancellation flag that can be polled, can throw, and passes a cancellation on to its
 * subscribers. A canceller can itself subscribe to another, so cancellations travel down a chain,
 * while a reset stays where it was made.
 */
#include "runtime/cancellation.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Corvane::Canceller;

// The counter is atomic because cancel() may arrive on a thread other than the one reading it.
struct CountingSubscriber : Corvane::Cancellable {
    void cancel() override { ++calls; }
    std::atomic<int> calls{0};
};

TEST(Canceller, StartsClearAndPollsWithoutThrowing)
{
    Canceller canceller;
    EXPECT_FALSE(canceller.cancelled());
    EXPECT_NO_THROW(canceller.throw_if_cancelled());
}

TEST(Canceller, ThrowsCancelledExceptionOnceCancelled)
{
    Canceller canceller;
    canceller.cancel();
    EXPECT_TRUE(canceller.cancelled());
    try {
        canceller.throw_if_cancelled();
        FAIL() << "no exception";
    } catch (Corvane::CancelledException const& e) {
        EXPECT_STREQ(e.what(), "Cancelled");
    }
}

TEST(Canceller, SecondCancelNotifiesNoSubscriber)
{
    Canceller canceller;
    CountingSubscriber a, b;
    canceller.add_subscriber(a);
    canceller.add_subscriber(b);
    canceller.cancel();
    // The canceller is already cancelled, so this call must not reach the subscribers again.
    canceller.cancel();
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
}

TEST(Canceller, EachCancellationAfterResetNotifiesAgain)
{
    Canceller canceller;
    CountingSubscriber a, b;
    canceller.add_subscriber(a);
    canceller.add_subscriber(b);
    canceller.cancel();
    // The reset keeps the subscriptions, so the next cancel() brings both counts to 2.
    canceller.reset();
    EXPECT_FALSE(canceller.cancelled());
    canceller.cancel();
    EXPECT_EQ(a.calls, 2);
    EXPECT_EQ(b.calls, 2);
}

TEST(Canceller, SubscribingToCancelledCancellerCancelsAtOnce)
{
    Canceller canceller;
    canceller.cancel();
    Canceller inner;
    // The cancellation came before the subscription, so adding the subscriber has to deliver it or
    // it would be missed.
    canceller.add_subscriber(inner);
    EXPECT_TRUE(inner.cancelled());
}

TEST(Canceller, ChainOfThreeCancelsTogetherAndResetDoesNotPropagate)
{
    Canceller outer, middle, inner;
    CountingSubscriber leaf;
    outer.add_subscriber(middle);
    middle.add_subscriber(inner);
    inner.add_subscriber(leaf);
    outer.cancel();
    EXPECT_TRUE(middle.cancelled());
    EXPECT_TRUE(inner.cancelled());
    EXPECT_EQ(leaf.calls, 1);

    // Only the outer flag is cleared; the cancellers below it keep theirs until they are reset
    // themselves.
    outer.reset();
    EXPECT_FALSE(outer.cancelled());
    EXPECT_TRUE(middle.cancelled());
    EXPECT_TRUE(inner.cancelled());
    inner.remove_subscriber(leaf);
    middle.remove_subscriber(inner);
    outer.remove_subscriber(middle);
}

TEST(Canceller, RemoveSubscriberRemovesOnlyTheFirstOccurrence)
{
    Canceller canceller;
    CountingSubscriber twice, never_added;
    canceller.add_subscriber(twice);
    canceller.add_subscriber(twice);
    // Removing a subscriber that was never added has no effect.
    canceller.remove_subscriber(never_added);
    // One of the two entries remains, hence exactly one notification.
    canceller.remove_subscriber(twice);
    canceller.cancel();
    EXPECT_EQ(twice.calls, 1);
    EXPECT_EQ(never_added.calls, 0);
}

TEST(Canceller, ConcurrentCancelsPropagateOnce)
{
    Canceller outer, inner;
    CountingSubscriber subscriber;
    outer.add_subscriber(inner);
    inner.add_subscriber(subscriber);
    std::atomic<bool> seen_cancelled{false};
    std::thread poller([&] {
        // If the cancellation did not reach the inner canceller, this loop would not end and the
        // join below would hang.
        while (!inner.cancelled())
            std::this_thread::yield();
        seen_cancelled = true;
    });
    std::vector<std::thread> cancellers;
    for (int i = 0; i < 8; ++i)
        cancellers.emplace_back([&] { outer.cancel(); });
    for (std::thread& t : cancellers)
        t.join();
    poller.join();
    EXPECT_TRUE(seen_cancelled);
    EXPECT_EQ(subscriber.calls, 1);
    outer.remove_subscriber(inner);
}

} // namespace
