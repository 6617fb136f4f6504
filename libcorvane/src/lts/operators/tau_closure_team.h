#pragma once

// The tau closure of a set of states of an explicit machine, read from its tau
// targets (TauTargets), completed by a team of threads. A closure starts on
// one thread; one found to be large is handed over here, marks and all. The
// team shares two bits per state: marked (found) and followed (its tau
// transitions taken, or about to be), each set by an atomic test-and-set, so
// that each state is followed once, by the worker that set its followed bit.
// The workers sweep the marks in chunks of words, taken in turn in the order
// of the table (where a large closure's states and their table rows lie close
// together); a state marked where no sweep will reach it (behind the sweep of
// its chunk, or in a chunk already taken) is followed at once from the stack
// of the worker that marked it, so that a run of tau transitions against the
// order of the table costs no more than one along it. A worker with nothing to
// do takes half of the stack of a busy one, through a shared pool. The team
// ends when every chunk has been swept, the pool is empty and no worker holds
// work.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Corvane {

class Canceller;

// What a team did, for tests that bound its work.
struct TauClosureTeamWork {
    // States whose tau transitions were followed.
    std::uint64_t expansions = 0;
    // Batches of states handed from one worker to the others.
    std::uint64_t shares = 0;
    // Words of marks swept.
    std::uint64_t words_swept = 0;
    // Words of marks read off into the closure.
    std::uint64_t words_read = 0;
    // Called by each worker at each look at the canceller, just before it,
    // on the worker's thread: for tests that cancel a team part way.
    std::function<void()> on_poll;
};

// The threads of the closure teams of one piece of work (a normalisation),
// kept from one team to the next so that a team, or a large set split over
// the same threads, starts none: workers - 1 threads beside the calling one,
// started at the first run. (Boost.Asio's thread_pool would do, but a pool
// that fails to start one of its threads never ends; here the parts of a
// thread that could not be started run on the calling thread.)
class TauClosureTeamThreads {
public:
    explicit TauClosureTeamThreads(unsigned int workers);
    // Ends and joins the kept threads.
    ~TauClosureTeamThreads();
    TauClosureTeamThreads(TauClosureTeamThreads const&) = delete;
    TauClosureTeamThreads& operator=(TauClosureTeamThreads const&) = delete;

    unsigned int workers() const { return workers_; }

    // Runs work(part) for each part from 0 to parts - 1 (at most workers()),
    // as run_in_parts does: part 0 on the calling thread and part k on kept
    // thread k, every part to its end, and then the exception of the first
    // part that failed, if any, thrown on the calling thread. Runs from
    // several threads take turns; a part does not start a run of its own.
    void run(unsigned int parts, std::function<void(unsigned int)> const& work);

private:
    // The loop of kept thread k (from 1).
    void serve(unsigned int k);

    unsigned int const workers_;
    // Taken for a whole run.
    std::mutex run_mutex_;
    std::vector<std::thread> threads_;
    bool started_ = false;
    // The current round, under mutex_: its number, work and parts, the kept
    // threads still running their parts, and the parts' failures.
    std::mutex mutex_;
    std::condition_variable round_started_;
    std::condition_variable round_finished_;
    std::uint64_t round_ = 0;
    std::function<void(unsigned int)> const* work_ = nullptr;
    unsigned int parts_ = 0;
    unsigned int running_ = 0;
    std::vector<std::exception_ptr> failures_;
    bool ending_ = false;
};

// Completes a tau closure on the calling thread and the given threads: each
// state's tau targets are targets[offsets[state]] to targets[offsets[state + 1]]
// (not included); a table without tau transitions, which has no offsets, is not
// for a team. marks and followed: a bit per state of the table each, in the given
// number of words; marked are the closure's states found so far, all in the
// words low_word to high_word (none when low_word > high_word), and followed
// those of them whose tau transitions have been taken (and whose targets are
// marked). Ends with every state of the closure in closure, ascending, and
// both kinds of marks clear. The canceller is polled every few thousand states
// of each worker: when cancelled, the closure is left empty and false returned.
bool complete_tau_closure_together(unsigned int const* offsets, unsigned int const* targets, std::uint64_t* marks,
                                   std::uint64_t* followed, std::size_t words, std::size_t low_word,
                                   std::size_t high_word, TauClosureTeamThreads& threads, Canceller* canceller,
                                   std::vector<unsigned int>& closure, TauClosureTeamWork* work = nullptr);

// The same for the closure of the seeds first to last (in any order, repeats
// allowed), with both kinds of marks clear: the workers mark the seeds, a
// part each, before the team follows them.
bool tau_closure_together(unsigned int const* offsets, unsigned int const* targets, std::uint64_t* marks,
                          std::uint64_t* followed, std::size_t words, unsigned int const* first,
                          unsigned int const* last, TauClosureTeamThreads& threads, Canceller* canceller,
                          std::vector<unsigned int>& closure, TauClosureTeamWork* work = nullptr);

// A claim on the one closure team of the process, taken when it is free: a
// team and the threads expanding other sets meanwhile would otherwise crowd
// the processors many times over.
class TauClosureTeamClaim {
public:
    TauClosureTeamClaim();
    ~TauClosureTeamClaim();
    TauClosureTeamClaim(TauClosureTeamClaim const&) = delete;
    TauClosureTeamClaim& operator=(TauClosureTeamClaim const&) = delete;

    explicit operator bool() const { return held_; }

private:
    bool const held_;
};

} // namespace Corvane
