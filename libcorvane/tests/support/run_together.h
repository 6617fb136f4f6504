#pragma once

// Starts several threads that wait for one another and then run the same
// body at once, for tests of objects that threads share.

#include <atomic>
#include <thread>
#include <vector>

namespace Corvane::Testing {

// Runs body(t) for t from 0 to threads - 1, each on its own thread, released
// together, and waits for all of them.
template <typename Body>
void run_together(int threads, Body body)
{
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            body(t);
        });
    go = true;
    for (auto& worker : workers)
        worker.join();
}

} // namespace Corvane::Testing
