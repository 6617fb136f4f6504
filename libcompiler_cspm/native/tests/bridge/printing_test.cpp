// Printing events, event sets and process names; tau and tick; cloning, comparing and hashing handles;
// one compiler object per distinct value, also under concurrent requests.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "bridge_fixture.h"
#include "native/marshalling.h"
#include "native/native_session.h"
#include "native/unique_stable_ptr_allocator.h"
#include "scriptfront/evaluation/environment.h"
#include "scriptfront/processes/process.h"

namespace Corvane::CSPMBridge::Testing {
namespace {

// Loads one script before each test and turns expressions into handles for the flat calls. Handles
// that a test gets from nameHandle or valueHandle are its own to free; print frees the one it
// makes.
class Printing : public ::testing::Test {
protected:
    void SetUp() override
    {
        StandIns::instance().reset();
        // Channel c is declared before b on purpose: the order of declaration, not the alphabet,
        // decides how event sets print below.
        ASSERT_EQ(session_.loadString("channel c : {0..2}\nchannel b : {0..10}\n"
                                      "P = c.1 -> P\nQ = c.2 -> Q\nR(n) = c.n -> R(n)\n"),
                  0u)
            << session_.error();
    }
    std::string print(const std::string& expression, uint32_t brief = 0)
    {
        cspm_handle handle = valueHandle(session_.value(expression));
        std::string text = takeText(cspm_pretty_print_event(session_.handle(), handle, brief, 80));
        cspm_free_stable_pointer(handle);
        return text;
    }
    // A handle to the process name that a named process expression calls.
    cspm_handle nameHandle(const std::string& expression)
    {
        // The name is declared outside the lambda because forcing the process has to happen within
        // an evaluation on the session's evaluator, while the handle is made after it.
        ScriptFront::Value value = session_.value(expression), name;
        ScriptFront::runEvaluation(sessionCell(session_.handle())->read().cspmSession.evaluator, [&] {
            const ScriptFront::ProcessValue& process = ScriptFront::asProcess(value.forced());
            // Only a call such as P or R(1) carries a name, so an expression like c.1 -> P does
            // not fit here.
            EXPECT_TRUE(process.isCall());
            name = ScriptFront::Value::object(&process.name());
        });
        return valueHandle(name);
    }

    BridgeSession session_;
};

TEST_F(Printing, EventsInFullAndBriefFormAndEventSets)
{
    EXPECT_EQ(print("c.1"), "c.1");
    EXPECT_EQ(print("c.1", 1), "c.1");
    // A null array with count 0 is accepted as the empty set.
    EXPECT_EQ(takeText(cspm_pretty_print_event_set(session_.handle(), nullptr, 0, 80)), "{}");
}

// A set prints in the script's order of values (channels as declared, then fields by value), and events
// are put in that order, whatever order they are given in: callers give them in the order of their
// compiled numbers, which vary.
TEST_F(Printing, AnEventSetPrintsAndEventsAreOrderedTheSameInEveryOrderTheyAreGivenIn)
{
    std::vector<std::string> expressions = {"b.10", "c.2", "b.9", "c.0"};
    // next_permutation stops after the last order in sequence, so only a sorted start reaches all
    // of them.
    std::sort(expressions.begin(), expressions.end());
    int orders = 0;
    do {
        std::vector<cspm_handle> events;
        for (const std::string& expression : expressions)
            events.push_back(valueHandle(session_.value(expression)));
        EXPECT_EQ(takeText(cspm_pretty_print_event_set(session_.handle(), events.data(),
                                                       static_cast<uint32_t>(events.size()), 80)),
                  "{c.0, c.2, b.9, b.10}");
        std::vector<uint32_t> order(events.size());
        // Entry i of the result is the position, in the array given, of the event that comes i-th.
        // For the first round's b.10, b.9, c.0, c.2 it is 2, 3, 1, 0.
        cspm_order_events(session_.handle(), events.data(), static_cast<uint32_t>(events.size()), order.data());
        std::vector<std::string> ordered;
        // The positions index expressions because events was filled from it in the same order;
        // at() turns a position out of range into an exception.
        for (uint32_t position : order)
            ordered.push_back(expressions.at(position));
        EXPECT_EQ(ordered, (std::vector<std::string>{"c.0", "c.2", "b.9", "b.10"}));
        for (cspm_handle event : events)
            cspm_free_stable_pointer(event);
        ++orders;
    } while (std::next_permutation(expressions.begin(), expressions.end()));
    // Four distinct events have 4! = 24 orders, so this proves that the loop went through them
    // all.
    EXPECT_EQ(orders, 24);
}

TEST_F(Printing, AValueThatFailsToEvaluatePrintsAsAPlaceholder)
{
    // Taking the head of an empty sequence fails on evaluation. The failure must end up in the
    // printed text and not escape from the call.
    std::string text = print("head(<>)");
    EXPECT_NE(text.find("unprintable"), std::string::npos) << text;
}

TEST_F(Printing, ProcessNamesCompareHashAndPrint)
{
    // p and p2 are made separately from the same expression, so equality has to come from the name
    // and not from the handle.
    cspm_handle p = nameHandle("P"), p2 = nameHandle("P"), q = nameHandle("Q"), r1 = nameHandle("R(1)");
    EXPECT_EQ(cspm_compare_process_names(p, p), 1);
    EXPECT_EQ(cspm_compare_process_names(p, p2), 1);
    EXPECT_EQ(cspm_compare_process_names(p, q), 0);
    EXPECT_EQ(cspm_hash_process_name(p), cspm_hash_process_name(p2));
    auto identity = [](cspm_handle h) {
        return dynamic_cast<const ScriptFront::ProcessName*>(readValueHandle(h).heap())->identity();
    };
    // Pins the exact formula. Since xor with a fixed constant maps different identities to
    // different results, the hash keeps names as distinct as their identities.
    EXPECT_EQ(cspm_hash_process_name(q), identity(q) ^ 0x0BA710439B9D022CULL);
    EXPECT_EQ(takeText(cspm_pretty_print_process_name(session_.handle(), r1, 0, 80)), "R(1)");
    for (cspm_handle h : {p, p2, q, r1})
        cspm_free_stable_pointer(h);
}

// Each round frees one of the two handles and prints through the other, so neither may depend on
// the other being alive.
TEST_F(Printing, ACloneAndItsOriginalAreReleasedInEitherOrder)
{
    for (bool cloneFirst : {true, false}) {
        cspm_handle original = valueHandle(session_.value("c.1"));
        cspm_handle clone = cspm_clone_stable_pointer(original);
        cspm_free_stable_pointer(cloneFirst ? clone : original);
        cspm_handle kept = cloneFirst ? original : clone;
        EXPECT_EQ(takeText(cspm_pretty_print_event(session_.handle(), kept, 0, 80)), "c.1");
        cspm_free_stable_pointer(kept);
    }
}

TEST(TauAndTick, OneObjectEachSharedWithThreadHandlesAndReleasedOnceWithTheSession)
{
    StandIns::instance().reset();
    {
        // The inner block ends the session before the last check, which counts what its end
        // released.
        BridgeSession session;
        void* tau = cspm_get_tau(session.handle());
        EXPECT_EQ(cspm_get_tau(session.handle()), tau);
        void* tick = cspm_get_tick(session.handle());
        EXPECT_NE(tick, tau);
        cspm_handle thread = cspm_session_new_threaded(session.handle());
        EXPECT_EQ(cspm_get_tick(thread), tick);
        // Giving up the thread handle must not release the shared objects; the count of freed
        // events is still 0 below.
        cspm_free_stable_pointer(thread);
        EXPECT_EQ(takeText(cspm_pretty_print_event(session.handle(), static_cast<StandInObject*>(tau)->handle, 0, 80)),
                  "τ");
        // Four requests, one of them through the thread handle, made two objects: one tau and one
        // tick.
        EXPECT_EQ(StandIns::instance().eventsMade, 2);
        EXPECT_EQ(StandIns::instance().eventsFreed, 0);
    }
    EXPECT_EQ(StandIns::instance().eventsFreed, 2);
}

TEST(UniqueObjects, FreeingASessionReleasesEveryEventAndNameItMadeOnce)
{
    StandIns::instance().reset();
    {
        BridgeSession session;
        ASSERT_EQ(session.loadString("channel a : {0..9}\nP(n) = a.n -> P((n + 1) % 10)\n"), 0u) << session.error();
        // Locals are destroyed in reverse order, so the root reference, the task and the compiler
        // go before the session, which is the last to let go of its events and names.
        StandInCompiler compiler;
        StandInTask task;
        cspm_handle process = session.parseProcess("P(0)");
        ASSERT_NE(process, nullptr) << session.error();
        void* root = nullptr;
        ASSERT_EQ(cspm_session_thread_recursively_construct_process(session.thread(), nullptr, &compiler, &task,
                                                                    process, nullptr, &root),
                  0u)
            << session.threadError();
        ProcessRef held(root); // the construction took the process handle over
        // The script runs through P(0) to P(9) and back to P(0), which gives ten events, a.0 to
        // a.9, and ten names.
        EXPECT_EQ(StandIns::instance().eventsMade, 10);
        EXPECT_EQ(StandIns::instance().namesMade, 10);
        EXPECT_EQ(StandIns::instance().eventsFreed + StandIns::instance().namesFreed, 0);
    }
    EXPECT_EQ(StandIns::instance().eventsFreed, 10);
    EXPECT_EQ(StandIns::instance().namesFreed, 10);
    StandIns::instance().reset();
}

TEST(UniqueObjects, EightThreadsAskingForTheSameValuesMakeEachOnce)
{
    StandIns::instance().reset();
    // The allocator gets the function that makes an object for a value; plain integers serve as
    // the values here.
    UniqueStablePtrAllocator allocator(&cspm_process_compiler_new_csp_event);
    std::vector<std::vector<void*>> seen(8);
    std::vector<std::thread> threads;
    // Each thread appends only to its own inner vector, and the outer one keeps its size, so seen
    // needs no lock.
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            // 7 and 1000 share no factor, so each thread asks for every number from 0 to 999
            // exactly once. Thread 0 starts at 0 and thread 1 at 131, so the threads meet the same
            // values in different orders.
            for (int i = 0; i < 1000; ++i)
                seen[t].push_back(allocator.objectForValue(ScriptFront::Value::integer((i * 7 + t * 131) % 1000)));
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(StandIns::instance().eventsMade, 1000);
    // Asking again must return the pointer that each thread got, and the count after the loop
    // shows that nothing new was made.
    for (size_t t = 0; t < seen.size(); ++t)
        for (int i = 0; i < 1000; ++i)
            EXPECT_EQ(seen[t][i], allocator.objectForValue(ScriptFront::Value::integer((i * 7 + t * 131) % 1000)));
    EXPECT_EQ(StandIns::instance().eventsMade, 1000);
    allocator.freeUniqueStablePtrAllocator(&cspm_process_compiler_free_csp_event);
    EXPECT_EQ(StandIns::instance().eventsFreed, 1000);
}

TEST(UniqueObjects, AFailedConversionKeepsNothingAndFreesTheLock)
{
    StandIns::instance().reset();
    UniqueStablePtrAllocator allocator(&cspm_process_compiler_new_csp_event);
    StandIns::instance().failEvents = true;
    EXPECT_THROW(allocator.objectForValue(ScriptFront::Value::integer(1)), ScriptFront::FrontEndError);
    StandIns::instance().failEvents = false;
    // The same value is asked for again: a lock still held would block here, and a remembered
    // failure would not give an object.
    void* made = allocator.objectForValue(ScriptFront::Value::integer(1));
    EXPECT_EQ(allocator.objectForValue(ScriptFront::Value::integer(1)), made);
    EXPECT_NE(allocator.objectForValue(ScriptFront::Value::integer(2)), made);
    allocator.freeUniqueStablePtrAllocator(&cspm_process_compiler_free_csp_event);
    // Only the objects for 1 and 2 exist; the failed attempt left nothing to free.
    EXPECT_EQ(StandIns::instance().eventsFreed, 2);
}

} // namespace
} // namespace Corvane::CSPMBridge::Testing
