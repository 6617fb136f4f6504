/*
 * Checks that an object counting its own references is deleted when the last intrusive pointer
 * lets go, and not before.
 */
#include "runtime/atomic_reference_counted.h"

#include <gtest/gtest.h>

namespace {

struct Counted : Corvane::AtomicReferenceCounted {
    explicit Counted(int& deletions) : deletions(deletions) {}
    ~Counted() override { ++deletions; }
    int& deletions;
};

TEST(AtomicReferenceCounted, LastPointerDeletesOnce)
{
    int deletions = 0;
    boost::intrusive_ptr<Counted> a(new Counted(deletions));
    boost::intrusive_ptr<Counted> b = a;
    a.reset();
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(b->reference_count(), 1);
    b.reset();
    EXPECT_EQ(deletions, 1);
}

TEST(AtomicReferenceCounted, ObjectNeverTakenIsNotDeleted)
{
    int deletions = 0;
    {
        // No intrusive pointer may take this object, since dropping the last one would delete
        // stack memory.
        Counted on_stack(deletions);
        EXPECT_EQ(on_stack.reference_count(), 0);
    }
    EXPECT_EQ(deletions, 1); // only by leaving scope
}

} // namespace
