/*
 * Checks that a session gives equal integer events one id, on a single thread and from sixteen at
 * once, and that the id leads back to the event.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "processes/int_event.h"
#include "support/test_machines.h"
#include "support/test_session.h"

namespace Corvane::ProcessCompiler {
namespace {

// Each call makes a new object, so equal ids can come only from comparing values, not addresses.
EventPtr int_event(unsigned int value)
{
    return new IntEvent(value);
}

TEST(IntEventInterning, EqualEventsGetOneId)
{
    Testing::TestSession session;
    unsigned int const id = session.compile_event(int_event(7));
    EXPECT_EQ(session.compile_event(int_event(7)), id);
    EXPECT_NE(session.compile_event(int_event(8)), id);
    EXPECT_TRUE(*session.uncompile_event(id) == IntEvent(7));
    MachinePtr const machine = Testing::chain_machine();
    // 0 is the answer for a machine that was never registered.
    EXPECT_EQ(session.machine_name(machine), 0u);
    EXPECT_FALSE(session.machine_is_registered(machine));
}

// Sixteen threads intern overlapping ranges of 10,000 integer events: every
// value gets one id, the ids are dense, and each id gives back its value.
TEST(IntEventInterningConcurrency, SixteenThreadsGetDenseUniqueIds)
{
    constexpr unsigned int threads = 16;
    constexpr unsigned int values = 10000;
    Testing::TestSession session;
    std::vector<std::vector<unsigned int>> ids(threads, std::vector<unsigned int>(values));
    std::vector<std::thread> workers;
    for (unsigned int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (unsigned int i = 0; i < values; ++i) {
                // Thread t starts 613 * t values in, thread 15 at 9195, and wraps round, so each
                // thread covers all 10,000 values. It writes only to its own row of ids, which
                // therefore needs no lock.
                unsigned int const value = (i + t * 613) % values;
                ids[t][value] = session.compile_event(int_event(value));
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    // Ids start at 2, hence two extra slots. 10,000 different ids below 10,002 leave no gap.
    std::vector<bool> seen(values + 2, false);
    for (unsigned int value = 0; value < values; ++value) {
        unsigned int const id = ids[0][value];
        for (unsigned int t = 1; t < threads; ++t)
            ASSERT_EQ(ids[t][value], id) << value;
        ASSERT_GE(id, 2u);
        ASSERT_LT(id, values + 2);
        EXPECT_FALSE(seen[id]) << "id " << id << " given twice";
        seen[id] = true;
        EXPECT_TRUE(*session.uncompile_event(id) == IntEvent(value)) << value;
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler
