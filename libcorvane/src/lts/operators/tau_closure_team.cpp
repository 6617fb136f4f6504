#include "lts/operators/tau_closure_team.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <utility>

#include "lts/operators/marked_states.h"
#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"
#include "runtime/run_in_parts.h"

namespace Corvane {

namespace {

using StateList = std::vector<unsigned int>;

// States a worker takes off its stack at a time, their table rows fetched together.
constexpr std::size_t batch_states = 16;
// Words of marks a worker sweeps at a time.
constexpr std::size_t chunk_words = 64;
// States each worker follows between looks at the canceller.
constexpr std::uint64_t poll_interval = 4096;
// Words of marks below which the closure is read off on one thread.
constexpr std::size_t words_per_reading_thread = 4096;
// Seeds below which they are marked on one thread.
constexpr std::size_t seeds_per_marking_thread = 16384;

std::atomic<bool> team_running{false};

class Team {
public:
    Team(unsigned int const* offsets, unsigned int const* targets, std::uint64_t* marks, std::uint64_t* followed,
         std::size_t words, unsigned int workers, Canceller* canceller, std::function<void()> const* on_poll)
        : offsets_(offsets), targets_(targets), marks_(marks), followed_(followed), words_(words),
          chunks_((words + chunk_words - 1) / chunk_words), canceller_(canceller), on_poll_(on_poll),
          workers_(workers)
    {
    }

    void work(unsigned int worker)
    {
        Worker& me = workers_[worker];
        try {
            for (bool held = false; take(me, held); held = true) {
                if (me.chunk != no_chunk)
                    sweep(me);
                follow_stack(me);
            }
        } catch (...) {
            stop();
            throw;
        }
    }

    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

    // The range of words the workers marked, joined to the given one.
    void marked_words(std::size_t& low, std::size_t& high) const
    {
        for (Worker const& worker : workers_) {
            low = std::min(low, worker.low);
            high = std::max(high, worker.high);
        }
    }

    void add_work(TauClosureTeamWork& work) const
    {
        for (Worker const& worker : workers_) {
            work.expansions += worker.expansions;
            work.shares += worker.shares;
            work.words_swept += worker.words_swept;
        }
    }

private:
    static constexpr std::size_t no_chunk = std::numeric_limits<std::size_t>::max();

    struct alignas(64) Worker {
        // The chunk of words being swept, and the word reached.
        std::size_t chunk = no_chunk;
        std::size_t word = 0;
        StateList stack;
        std::size_t low = std::numeric_limits<std::size_t>::max();
        std::size_t high = 0;
        std::uint64_t expansions = 0;
        std::uint64_t next_poll = 0;
        std::uint64_t shares = 0;
        std::uint64_t words_swept = 0;
    };

    // Gives the worker the next chunk to sweep or a batch of states from the
    // pool, waiting while others hold states and may share them; false once
    // there is nothing left anywhere, or the team stopped. held: whether the
    // worker held work (and has now done it all).
    bool take(Worker& me, bool held)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (held)
            --holding_;
        me.chunk = no_chunk;
        for (;;) {
            if (stopped_)
                return false;
            if (std::size_t const chunk = next_chunk_.load(std::memory_order_seq_cst); chunk < chunks_) {
                next_chunk_.store(chunk + 1, std::memory_order_seq_cst);
                me.chunk = chunk;
                ++holding_;
                return true;
            }
            if (!pool_.empty()) {
                me.stack = std::move(pool_.back());
                pool_.pop_back();
                wanted_.fetch_add(1, std::memory_order_relaxed);
                ++holding_;
                return true;
            }
            if (holding_ == 0) {
                ready_.notify_all();
                return false;
            }
            wanted_.fetch_add(1, std::memory_order_relaxed);
            ready_.wait(lock, [this] { return !pool_.empty() || holding_ == 0 || stopped_; });
            wanted_.fetch_sub(1, std::memory_order_relaxed);
        }
    }

    // Half of the worker's stack to the pool, for a worker that waits.
    void share(Worker& me)
    {
        std::size_t const kept = me.stack.size() - me.stack.size() / 2;
        StateList given(me.stack.begin() + static_cast<std::ptrdiff_t>(kept), me.stack.end());
        me.stack.resize(kept);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pool_.push_back(std::move(given));
            wanted_.fetch_sub(1, std::memory_order_relaxed);
        }
        ready_.notify_one();
        ++me.shares;
    }

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
            stop_seen_.store(true, std::memory_order_relaxed);
        }
        ready_.notify_all();
    }

    // Follows the marked states of the worker's chunk in the order of the
    // table, word by word; those that a state leads to behind the word are
    // followed at once.
    void sweep(Worker& me)
    {
        std::size_t const end = std::min(words_, (me.chunk + 1) * chunk_words);
        for (me.word = me.chunk * chunk_words; me.word < end; ++me.word) {
            ++me.words_swept;
            std::atomic_ref<std::uint64_t> marks(marks_[me.word]);
            std::atomic_ref<std::uint64_t> followed(followed_[me.word]);
            std::uint64_t todo;
            while ((todo = marks.load(std::memory_order_seq_cst) & ~followed.load(std::memory_order_relaxed)) != 0) {
                // The states of the word no other worker claimed first.
                todo &= ~followed.fetch_or(todo, std::memory_order_relaxed);
                for (; todo != 0; todo &= todo - 1)
                    expand(me, static_cast<unsigned int>(me.word * 64 + static_cast<unsigned int>(std::countr_zero(todo))));
                if (!me.stack.empty())
                    follow_stack(me);
                if (stop_seen_.load(std::memory_order_relaxed))
                    return;
            }
        }
        me.chunk = no_chunk;
    }

    // Follows the states on the worker's stack until it is empty, a batch at
    // a time, their table rows fetched together.
    void follow_stack(Worker& me)
    {
        std::array<unsigned int, batch_states> states;
        while (!me.stack.empty()) {
            if (stop_seen_.load(std::memory_order_relaxed)) {
                me.stack.clear();
                return;
            }
            std::size_t const count = std::min(batch_states, me.stack.size());
            std::copy(me.stack.end() - static_cast<std::ptrdiff_t>(count), me.stack.end(), states.begin());
            me.stack.resize(me.stack.size() - count);
            for (std::size_t i = 0; i < count; ++i)
                __builtin_prefetch(offsets_ + states[i]);
            for (std::size_t i = 0; i < count; ++i)
                __builtin_prefetch(targets_ + offsets_[states[i]]);
            for (std::size_t i = 0; i < count; ++i)
                expand(me, states[i]);
            if (me.stack.size() > 1 && wanted_.load(std::memory_order_relaxed) > 0)
                share(me);
        }
    }

    // Marks the tau successors of a state the worker claimed. A successor
    // newly marked is left to the sweep that will reach it (this worker's
    // ahead in its chunk, or that of a chunk no worker has taken yet), or
    // else claimed and put on the stack.
    void expand(Worker& me, unsigned int state)
    {
        unsigned int const* const end = targets_ + offsets_[state + 1];
        for (unsigned int const* next = targets_ + offsets_[state]; next != end; ++next) {
            unsigned int const target = *next;
            std::size_t const word = target / 64;
            std::uint64_t const bit = std::uint64_t{1} << (target % 64);
            std::atomic_ref<std::uint64_t> marks(marks_[word]);
            if ((marks.load(std::memory_order_relaxed) & bit) != 0 ||
                (marks.fetch_or(bit, std::memory_order_seq_cst) & bit) != 0)
                continue;
            me.low = std::min(me.low, word);
            me.high = std::max(me.high, word);
            if (word / chunk_words == me.chunk && word >= me.word)
                continue;
            if (word / chunk_words >= next_chunk_.load(std::memory_order_seq_cst))
                continue;
            if ((std::atomic_ref<std::uint64_t>(followed_[word]).fetch_or(bit, std::memory_order_relaxed) & bit) == 0)
                me.stack.push_back(target);
        }
        if (++me.expansions >= me.next_poll) {
            me.next_poll = me.expansions + poll_interval;
            if (on_poll_ != nullptr)
                (*on_poll_)();
            if (canceller_ != nullptr && canceller_->cancelled()) {
                cancelled_.store(true, std::memory_order_relaxed);
                stop();
            }
        }
    }

    unsigned int const* const offsets_;
    unsigned int const* const targets_;
    std::uint64_t* const marks_;
    std::uint64_t* const followed_;
    std::size_t const words_;
    std::size_t const chunks_;
    Canceller* const canceller_;
    std::function<void()> const* const on_poll_;
    std::vector<Worker> workers_;
    std::mutex mutex_;
    std::condition_variable ready_;
    // Under mutex_: batches of states no worker has taken yet, the workers
    // holding work, and whether the team stopped short.
    std::vector<StateList> pool_;
    unsigned int holding_ = 0;
    bool stopped_ = false;
    // The first chunk no worker has taken; changed under mutex_, read without.
    std::atomic<std::size_t> next_chunk_{0};
    // Workers waiting less batches in the pool: a busy worker shares when
    // it is above 0. Changed under mutex_, read without.
    std::atomic<int> wanted_{0};
    // stopped_, for the busy workers to read without the lock.
    std::atomic<bool> stop_seen_{false};
    std::atomic<bool> cancelled_{false};
};

// Clears both kinds of marks of the words low to high.
void clear_marks(std::uint64_t* marks, std::uint64_t* followed, std::size_t low, std::size_t high)
{
    if (low <= high) {
        std::fill(marks + low, marks + high + 1, std::uint64_t{0});
        std::fill(followed + low, followed + high + 1, std::uint64_t{0});
    }
}

// Writes the states marked in words low to high to the closure in order, and
// clears both kinds of marks: on several threads for many words, each writing
// those of a part of the words where the parts before end.
void read_off(std::uint64_t* marks, std::uint64_t* followed, std::size_t low, std::size_t high,
              TauClosureTeamThreads& threads, StateList& closure)
{
    closure.clear();
    if (low > high)
        return;
    std::size_t const words = high - low + 1;
    auto const parts = static_cast<unsigned int>(
        std::clamp<std::size_t>(words / words_per_reading_thread, 1, threads.workers()));
    std::vector<std::size_t> starts(std::size_t{parts} + 1, 0);
    for (unsigned int part = 0; part < parts; ++part) {
        auto const [first, last] = part_bounds(words, part, parts);
        std::size_t count = 0;
        for (std::size_t word = low + first; word < low + last; ++word)
            count += static_cast<std::size_t>(std::popcount(marks[word]));
        starts[part + 1] = starts[part] + count;
    }
    closure.resize(starts[parts]);
    threads.run(parts, [&](unsigned int part) {
        auto const [first, last] = part_bounds(words, part, parts);
        std::fill(followed + low + first, followed + low + last, std::uint64_t{0});
        take_marked_states(marks, low + first, low + last, closure.data() + starts[part]);
    });
}

} // namespace

TauClosureTeamThreads::TauClosureTeamThreads(unsigned int workers) : workers_(std::max(1u, workers)) {}

TauClosureTeamThreads::~TauClosureTeamThreads()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    round_started_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void TauClosureTeamThreads::run(unsigned int parts, std::function<void(unsigned int)> const& work)
{
    parts = std::clamp(parts, 1u, workers_);
    std::lock_guard<std::mutex> turn(run_mutex_);
    if (parts > 1 && !started_) {
        started_ = true;
        try {
            threads_.reserve(workers_ - 1);
            for (unsigned int k = 1; k < workers_; ++k)
                threads_.emplace_back([this, k] { serve(k); });
        } catch (std::exception const&) {
        }
    }
    // Parts from here on have no kept thread of their own.
    auto const kept = std::min(parts, static_cast<unsigned int>(threads_.size()) + 1);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failures_.assign(parts, nullptr);
        work_ = &work;
        parts_ = kept;
        running_ = kept - 1;
        ++round_;
    }
    if (kept > 1)
        round_started_.notify_all();
    for (unsigned int part = 0; part < parts; part = part == 0 ? kept : part + 1) {
        try {
            work(part);
        } catch (...) {
            failures_[part] = std::current_exception();
        }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    round_finished_.wait(lock, [this] { return running_ == 0; });
    work_ = nullptr;
    for (std::exception_ptr const& failure : failures_)
        if (failure)
            std::rethrow_exception(failure);
}

void TauClosureTeamThreads::serve(unsigned int k)
{
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        round_started_.wait(lock, [&] { return ending_ || round_ != seen; });
        if (ending_)
            return;
        seen = round_;
        if (k >= parts_)
            continue;
        std::function<void(unsigned int)> const& work = *work_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            work(k);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        failures_[k] = std::move(failure);
        if (--running_ == 0)
            round_finished_.notify_one();
    }
}

bool complete_tau_closure_together(unsigned int const* offsets, unsigned int const* targets, std::uint64_t* marks,
                                   std::uint64_t* followed, std::size_t words, std::size_t low_word,
                                   std::size_t high_word, TauClosureTeamThreads& threads, Canceller* canceller,
                                   StateList& closure, TauClosureTeamWork* work)
{
    CORVANE_ASSERT(offsets != nullptr && targets != nullptr);
    unsigned int const workers = threads.workers();
    Team team(offsets, targets, marks, followed, words, workers, canceller,
              work != nullptr && work->on_poll ? &work->on_poll : nullptr);
    try {
        threads.run(workers, [&](unsigned int worker) { team.work(worker); });
    } catch (...) {
        team.marked_words(low_word, high_word);
        clear_marks(marks, followed, low_word, high_word);
        closure.clear();
        throw;
    }
    team.marked_words(low_word, high_word);
    if (work != nullptr) {
        team.add_work(*work);
        if (low_word <= high_word && !team.cancelled())
            work->words_read += high_word - low_word + 1;
    }
    if (team.cancelled()) {
        clear_marks(marks, followed, low_word, high_word);
        closure.clear();
        return false;
    }
    try {
        read_off(marks, followed, low_word, high_word, threads, closure);
    } catch (...) {
        clear_marks(marks, followed, low_word, high_word);
        closure.clear();
        throw;
    }
    return true;
}

bool tau_closure_together(unsigned int const* offsets, unsigned int const* targets, std::uint64_t* marks,
                          std::uint64_t* followed, std::size_t words, unsigned int const* first,
                          unsigned int const* last, TauClosureTeamThreads& threads, Canceller* canceller,
                          StateList& closure, TauClosureTeamWork* work)
{
    auto const seeds = static_cast<std::size_t>(last - first);
    unsigned int const parts = std::clamp<unsigned int>(
        static_cast<unsigned int>(std::min<std::size_t>(seeds / seeds_per_marking_thread, threads.workers())), 1,
        threads.workers());
    std::vector<std::pair<std::size_t, std::size_t>> bounds(parts, {std::numeric_limits<std::size_t>::max(), 0});
    threads.run(parts, [&](unsigned int part) {
        auto const [begin, end] = part_bounds(seeds, part, parts);
        std::size_t low = std::numeric_limits<std::size_t>::max();
        std::size_t high = 0;
        for (unsigned int const* seed = first + begin; seed != first + end; ++seed) {
            std::size_t const word = *seed / 64;
            std::uint64_t const bit = std::uint64_t{1} << (*seed % 64);
            std::atomic_ref<std::uint64_t> mark(marks[word]);
            if ((mark.load(std::memory_order_relaxed) & bit) == 0)
                mark.fetch_or(bit, std::memory_order_relaxed);
            low = std::min(low, word);
            high = std::max(high, word);
        }
        bounds[part] = {low, high};
    });
    std::size_t low = std::numeric_limits<std::size_t>::max();
    std::size_t high = 0;
    for (auto const& [part_low, part_high] : bounds) {
        low = std::min(low, part_low);
        high = std::max(high, part_high);
    }
    return complete_tau_closure_together(offsets, targets, marks, followed, words, low, high, threads, canceller,
                                         closure, work);
}

TauClosureTeamClaim::TauClosureTeamClaim()
    : held_(!team_running.load(std::memory_order_relaxed) && !team_running.exchange(true, std::memory_order_acquire))
{
}

TauClosureTeamClaim::~TauClosureTeamClaim()
{
    if (held_)
        team_running.store(false, std::memory_order_release);
}

} // namespace Corvane
