#pragma once

// Splitting a piece of work over threads for its length only.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace Corvane {

// Runs work(part) for each part from 0 to parts - 1: part 0 on the calling
// thread, the others on threads of their own (on the calling thread too, after
// part 0, where no thread can be started). Every part runs to its end; then the
// exception of the first part that failed, if any, is thrown on the calling
// thread, so that running out of memory on another thread ends the work as it
// would on this one rather than ending the process.
template <class Work>
void run_in_parts(unsigned int parts, Work const& work)
{
    std::vector<std::exception_ptr> failures(parts);
    auto const run = [&](unsigned int part) {
        try {
            work(part);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    unsigned int started = 1;
    try {
        threads.reserve(parts);
        for (; started < parts; ++started)
            threads.emplace_back(run, started);
    } catch (std::exception const&) {
    }
    run(0);
    for (unsigned int part = started; part < parts; ++part)
        run(part);
    for (std::thread& thread : threads)
        thread.join();
    for (std::exception_ptr const& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

// The first and one past the last of part's items when count items are split
// into parts of sizes that differ by one at the most; the parts follow each
// other in order, from 0 to count.
inline std::pair<std::size_t, std::size_t> part_bounds(std::size_t count, unsigned int part, unsigned int parts)
{
    return {count * part / parts, count * (part + 1) / parts};
}

// The parts for work over `count` items that is worth a thread only for
// `per_part` items or more: one part for each per_part items, at least one and
// at most `most`.
inline unsigned int parts_for_count(std::size_t count, std::size_t per_part, unsigned int most)
{
    return static_cast<unsigned int>(std::clamp<std::size_t>(count / per_part, 1, std::max(1u, most)));
}

} // namespace Corvane
