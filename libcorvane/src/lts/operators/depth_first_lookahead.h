#pragma once

// A depth-first search in the order of one thread, with helper threads
// expanding its states ahead of it. Enumeration and normalisation number the
// states they meet in the order of a sequential depth-first search, which is
// part of their results; what costs is expanding a state (its successors, its
// labels), and that does not depend on the order. So the searching thread
// keeps the order and numbers the states, and asks for each state's expansion
// when it reaches it; meanwhile helpers explore the states found so far by
// anyone, in no particular order, and expand them first, so that the
// searching thread mostly finds the work done. The states the searching
// thread has put on its path, to be reached once the subtree it is in is
// done, it hands to the helpers as wanted: they expand those before their
// own, so that the search overtakes its helpers less often. Each state is
// expanded once, by the first thread to claim it: the searching thread claims
// and expands a state that no helper has claimed yet, and while a helper
// expands the one it needs, expands states of the pool as a helper would.
//
// The caller interns states itself (in a table of its own that many threads
// may use) and gives each new one a record here: it fills the thread's
// provisional record, enters the record's id in its table, and commits the
// record when the entry was new, so that a record is complete before any
// other thread can find its id. Records are held in blocks of ids that each
// thread takes for itself, so ids are unique but not dense.
//
// Several searches may run at once (the leaves of a system compiled side by
// side, each normalised): the helpers of all of them together stay below the
// number of threads a search is given, so that they do not crowd the
// processors; a search that finds no helper free goes on alone, and asks again
// from time to time.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/cancellation.h"
#include "runtime/fatal_error.h"
#include "runtime/memory_map_pool.h"
#include "runtime/system_resources.h"

namespace Corvane {

// The helpers of all searches running in the process, whatever their payload.
inline std::atomic<unsigned int>& running_helpers()
{
    static std::atomic<unsigned int> running{0};
    return running;
}

template <class Payload>
class DepthFirstLookahead {
public:
    static constexpr std::uint32_t unnumbered = std::numeric_limits<std::uint32_t>::max();

    struct Successor {
        std::uint32_t event;
        std::uint32_t id;
    };

    enum Status : std::uint8_t { provisional_status = 0, found = 1, claimed = 2, expanded = 3 };

private:
    // What a record holds besides the ids it keeps inline.
    struct Head {
        std::atomic<std::uint8_t> status;
        std::uint8_t marks;
        std::uint32_t successor_count;
        std::uint32_t const* list;
        Payload payload;
    };

public:
    // How many successors' ids a record keeps itself: as many as fill its cache line.
    static constexpr std::uint32_t inline_ids = (64 - sizeof(Head)) / sizeof(std::uint32_t);
    static_assert(sizeof(Head) + 4 * sizeof(std::uint32_t) <= 64, "a record keeps at least four ids inline");

    // A state's record, on a cache line of its own. The searching thread
    // reads the ids of the successors of every state it numbers, right after
    // the record, which a helper has mostly just written: the first ones are
    // kept in the record, so that for most states that is one read from
    // another processor's cache rather than two in a row. The rest, and the
    // events, are in the expanding thread's list.
    struct alignas(64) Record {
        std::atomic<std::uint8_t> status{provisional_status};
        // The caller's, set by the expansion: a few bits beside the status, where they take no room.
        std::uint8_t marks = 0;
        std::uint32_t successor_count = 0;
        // The ids of the successors after the first inline_ids, then the
        // events of all of them, then the words the expansion added.
        std::uint32_t const* list = nullptr;
        // The caller's: filled before the record is committed, and by the expansion.
        Payload payload;
        std::uint32_t first_ids[inline_ids];

        // The ids beyond the inline ones, which list starts with.
        std::uint32_t listed_ids() const { return successor_count > inline_ids ? successor_count - inline_ids : 0; }
        std::uint32_t successor_id(std::uint32_t i) const
        {
            return i < inline_ids ? first_ids[i] : list[i - inline_ids];
        }
        std::uint32_t successor_event(std::uint32_t i) const { return list[listed_ids() + i]; }
        // The i-th word the expansion added after the events (only if it had successors).
        std::uint32_t added_word(std::uint32_t i) const { return list[listed_ids() + successor_count + i]; }
    };
    static_assert(sizeof(Record) == 64);

    // Expands the state of the record on the given thread (0 is the searching
    // thread): calls add_successor for each successor, in order, and fills
    // what the payload keeps of the expansion.
    using Expand = std::function<void(unsigned int thread, Record& record)>;

    // threads: the searching thread and its helpers (at least 1). Helpers
    // start once the searching thread has made the given number of
    // expansions itself, so that a small search never starts a thread.
    DepthFirstLookahead(unsigned int threads, std::uint32_t expansions_before_helpers, Expand expand,
                        Canceller* canceller)
        : expand_(std::move(expand)), canceller_(canceller), threads_(std::max(1u, threads)),
          expansions_before_helpers_(expansions_before_helpers),
          // A map of its own, whose pages the system zeroes as they are first
          // touched: a search touches only the few its first entries lie on,
          // where the heap may hand out memory of this size cleared whole.
          directory_(static_cast<Block**>(create_anonymous_memory_map(directory_bytes)))
    {
        for (unsigned int t = 0; t < threads_; ++t)
            contexts_.push_back(std::make_unique<ThreadContext>());
    }

    ~DepthFirstLookahead()
    {
        stop_helpers();
        std::uint32_t const blocks = next_block_.load(std::memory_order_relaxed);
        for (std::uint32_t b = 0; b < blocks && b < directory_size; ++b) {
            if (b < heap_blocks)
                delete directory_[b];
            else if (directory_[b] != nullptr)
                directory_[b]->~Block();
        }
        for (void* map : block_maps_)
            MemoryMapPool::release(map, huge_page_bytes);
        for (auto const& context : contexts_)
            for (void* map : context->successor_maps)
                MemoryMapPool::release(map, huge_page_bytes);
        free_memory_map(directory_, directory_bytes);
    }

    DepthFirstLookahead(DepthFirstLookahead const&) = delete;
    DepthFirstLookahead& operator=(DepthFirstLookahead const&) = delete;

    // The thread's provisional record and its id. Its status says whether it
    // is to be expanded; a record that is not (a state with nothing to
    // expand) counts as expanded with no successors. The caller fills the
    // payload (a reused record keeps what the last use left there), enters
    // the id in its table and commits when the entry was new.
    Record& provisional(unsigned int thread, bool expandable)
    {
        ThreadContext& context = *contexts_[thread];
        if (context.next_id == context.end_id)
            take_block(context);
        Record& record = this->record(context.next_id);
        record.marks = 0;
        record.successor_count = 0;
        record.list = nullptr;
        record.status.store(expandable ? found : expanded, std::memory_order_relaxed);
        return record;
    }
    std::uint32_t provisional_id(unsigned int thread) const { return contexts_[thread]->next_id; }

    // The provisional record becomes the state of its id; the next one is fresh.
    void commit(unsigned int thread)
    {
        ThreadContext& context = *contexts_[thread];
        std::uint32_t const id = context.next_id++;
        if (record(id).status.load(std::memory_order_relaxed) == found)
            context.stack.push_back(id);
    }

    // Adds a successor to the expansion the thread is making.
    void add_successor(unsigned int thread, std::uint32_t event, std::uint32_t id)
    {
        contexts_[thread]->successors.push_back(Successor{event, id});
    }
    // Adds a word of the caller's to the end of the list of the expansion the
    // thread is making, which must have a successor.
    void add_word(unsigned int thread, std::uint32_t word) { contexts_[thread]->words.push_back(word); }

    // The record of an id that the caller learnt from its table or from a successor list.
    Record& record(std::uint32_t id) const { return directory_[id / block_ids]->records[id % block_ids]; }
    // Whether the searching thread has numbered the state of the id; only
    // that thread numbers states. It asks for every transition, so the
    // answers are kept apart from the records and the numbers, a bit a
    // state, which stay in its cache where the numbers would not.
    bool numbered(std::uint32_t id) const
    {
        return id / 64 < numbered_.size() && ((numbered_[id / 64] >> (id % 64)) & 1) != 0;
    }
    // For the searching thread: gives the state of the id its number.
    void set_number(std::uint32_t id, std::uint32_t number)
    {
        mark_numbered(id);
        store_number(id, number);
    }
    // For the searching thread: the state of the id is numbered, and its
    // number is stored later (store_number). The number is a write to a
    // block's numbers for every state, scattered like the states' ids: a
    // search that keeps the numbers by itself in the order it gives them
    // leaves those writes to the threads that build its result.
    void mark_numbered(std::uint32_t id)
    {
        if (id / 64 >= numbered_.size())
            numbered_.resize((std::size_t{id} / block_ids + 1) * (block_ids / 64), 0);
        numbered_[id / 64] |= std::uint64_t{1} << (id % 64);
    }
    // Stores the number of a state marked numbered: on the searching thread,
    // or on any thread once the search is over, each id's by one thread.
    void store_number(std::uint32_t id, std::uint32_t number)
    {
        directory_[id / block_ids]->numbers[id % block_ids] = number;
    }
    // For the searching thread: starts reading whether the id's state is numbered.
    void prefetch_number(std::uint32_t id) const
    {
        if (id / 64 < numbered_.size())
            __builtin_prefetch(numbered_.data() + id / 64);
    }
    void prefetch_record(std::uint32_t id) const { __builtin_prefetch(&record(id)); }
    // The number of a state once it is stored (set_number, or store_number on
    // a thread whose stores are ordered before this read).
    std::uint32_t number_of(std::uint32_t id) const { return directory_[id / block_ids]->numbers[id % block_ids]; }
    // Starts reading the number of a numbered state.
    void prefetch_number_of(std::uint32_t id) const
    {
        __builtin_prefetch(&directory_[id / block_ids]->numbers[id % block_ids]);
    }

    // For the searching thread: the record of the state, expanded. It
    // expands the state itself unless a helper has claimed it, and then
    // expands others from the pool until that helper is done.
    Record& expanded_record(std::uint32_t id)
    {
        Record& record = this->record(id);
        for (;;) {
            std::uint8_t status = record.status.load(std::memory_order_acquire);
            if (status == expanded)
                return record;
            if (status == found && record.status.compare_exchange_strong(status, claimed)) {
                expand(0, record);
                hand_over_found_states();
                return record;
            }
            // A helper that failed leaves its state claimed: its failure ends the search here.
            if (failed_.load(std::memory_order_acquire))
                std::rethrow_exception(failure_);
            // A helper is expanding it: meanwhile the searching thread
            // expands a state from the pool, as a helper would, rather than
            // waiting (the helper may not even be running).
            if (!expand_from_pool())
                std::this_thread::yield();
        }
    }

    // For the searching thread: the states of the ids are on its path, to be
    // reached once the states above them are done, most urgent last; helpers
    // expand such states before any of their own, so that the search finds
    // them expanded. Those already claimed are left out.
    // Once every state handed to the helpers is expanded, which a large
    // search often is long before its end, nothing is wanted any more and
    // the records are not read here. Wanting only orders the helpers' work:
    // a state found before the search had helpers was never handed over, and
    // the search expands it itself when it reaches it, handing over what it
    // leads to through the pool.
    template <class Ids>
    void want(Ids const& ids)
    {
        if (helpers_.empty() || all_expanded_)
            return;
        std::vector<std::uint32_t>& wanted = contexts_[0]->wanted;
        for (std::uint32_t id : ids)
            if (record(id).status.load(std::memory_order_relaxed) == found)
                wanted.push_back(id);
        // Handed over when the pool is free; else with the next ones.
        if (wanted.empty()) {
            if (++wants_of_none_ % all_expanded_test_interval == 0)
                all_expanded_ = everything_expanded();
            return;
        }
        std::unique_lock<std::mutex> lock(pool_mutex_, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        wanted_.insert(wanted_.end(), wanted.begin(), wanted.end());
        wanted_size_.store(wanted_.size(), std::memory_order_relaxed);
        lock.unlock();
        wanted.clear();
        pool_ready_.notify_all();
    }

    // Ends the helpers' work (waiting for them); the records stay readable.
    void finish() { stop_helpers(); }

private:
    static constexpr std::uint32_t block_ids = 4096;
    static constexpr std::size_t directory_size = (std::size_t{1} << 32) / block_ids;
    static constexpr std::size_t directory_bytes = directory_size * sizeof(void*);
    // Successor lists are cut from chunks of words: a thread's first chunk is
    // of list_chunk words; later ones are maps of a huge page (see Block),
    // and a list longer than a map has a chunk of its own.
    static constexpr std::size_t list_chunk = 32768;
    static constexpr std::size_t mapped_list_chunk = huge_page_bytes / sizeof(std::uint32_t);
    // The first blocks of a search are allocated one by one: most searches are small.
    static constexpr std::uint32_t heap_blocks = 2;
    static constexpr std::size_t shared_batch = 64;
    // Expansions a search that found no helper free makes before it asks again.
    static constexpr std::uint32_t helpers_retry_interval = 1024;
    // Calls of want with nothing to hand over between two tests of whether everything is expanded.
    static constexpr std::uint32_t all_expanded_test_interval = 256;

    // The records of a block of ids, and their numbers once stored. The
    // searching thread reads the records and successor lists
    // of the states it numbers, and the table is built from them, all in no
    // order: beyond the first few, blocks and successor lists are cut from
    // maps offered for huge pages, where each read would otherwise miss the
    // address translation caches too.
    struct Block {
        Record records[block_ids];
        std::uint32_t numbers[block_ids];
    };
    static constexpr std::uint32_t blocks_per_map = static_cast<std::uint32_t>(huge_page_bytes / sizeof(Block));
    static_assert(blocks_per_map > 0);

    // On lines of its own: a thread writes its context for every successor
    // and every state it enters.
    struct alignas(64) ThreadContext {
        std::uint32_t next_id = 0;
        std::uint32_t end_id = 0;
        // States this thread found and has not handed on: its own work (a helper's), or
        // the states to hand to the helpers (the searching thread's).
        std::vector<std::uint32_t> stack;
        std::vector<Successor> successors;
        std::vector<std::uint32_t> words;
        // The searching thread's states on its path not yet handed to the helpers.
        std::vector<std::uint32_t> wanted;
        // Successor lists of the thread's expansions, kept for the life of
        // the search: allocated chunks, and maps of a huge page.
        std::vector<std::unique_ptr<std::uint32_t[]>> chunks;
        std::vector<void*> successor_maps;
        std::uint32_t* chunk_next = nullptr;
        std::size_t chunk_free = 0;
        std::uint32_t expansions = 0;
    };

    // Appends a new map of a huge page to the list of maps to release.
    static void keep_map(std::vector<void*>& maps)
    {
        void* const map = MemoryMapPool::acquire(huge_page_bytes);
        try {
            maps.push_back(map);
        } catch (...) {
            MemoryMapPool::release(map, huge_page_bytes);
            throw;
        }
    }

    // Only the block's place is taken under the lock; no other thread
    // touches the block until the thread hands out one of its ids.
    void take_block(ThreadContext& context)
    {
        std::uint32_t block;
        Block* place = nullptr;
        {
            std::lock_guard<std::mutex> lock(blocks_mutex_);
            block = next_block_.load(std::memory_order_relaxed);
            if (block >= directory_size - 1)
                system_error("Too many states to number", 0);
            if (block >= heap_blocks) {
                std::uint32_t const in_map = (block - heap_blocks) % blocks_per_map;
                if (in_map == 0)
                    keep_map(block_maps_);
                place = static_cast<Block*>(block_maps_.back()) + in_map;
            }
            // A heap block not yet allocated is null here, which the destructor passes over.
            next_block_.store(block + 1, std::memory_order_relaxed);
        }
        // Default-initialised, not cleared first: the record constructors,
        // provisional, the caller and the expansion set every field that is
        // read, and the block's memory (from the pool of maps, or the heap)
        // may hold old contents.
        Block* const taken = place == nullptr ? new Block : new (place) Block;
        directory_[block] = taken;
        std::fill(std::begin(taken->numbers), std::end(taken->numbers), unnumbered);
        context.next_id = block * block_ids;
        context.end_id = context.next_id + block_ids;
    }

    // Runs the caller's expansion and keeps its successors with the record:
    // the first ids inline, the other ids and all the events in a list.
    void expand(unsigned int thread, Record& record)
    {
        ThreadContext& context = *contexts_[thread];
        context.successors.clear();
        context.words.clear();
        expand_(thread, record);
        std::size_t const count = context.successors.size();
        // Words are kept in the list, which only an expansion with a successor has.
        CORVANE_ASSERT(count > 0 || context.words.empty());
        std::size_t const inline_count = std::min<std::size_t>(count, inline_ids);
        for (std::size_t i = 0; i < inline_count; ++i)
            record.first_ids[i] = context.successors[i].id;
        if (count > 0) {
            std::size_t const words = 2 * count - inline_count + context.words.size();
            if (context.chunk_free < words) {
                if (context.chunks.empty() || words > mapped_list_chunk) {
                    std::size_t const size = std::max(list_chunk, words);
                    context.chunks.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(size));
                    context.chunk_next = context.chunks.back().get();
                    context.chunk_free = size;
                } else {
                    keep_map(context.successor_maps);
                    context.chunk_next = static_cast<std::uint32_t*>(context.successor_maps.back());
                    context.chunk_free = mapped_list_chunk;
                }
            }
            std::uint32_t* place = context.chunk_next;
            record.list = place;
            for (std::size_t i = inline_count; i < count; ++i)
                *place++ = context.successors[i].id;
            for (Successor const& successor : context.successors)
                *place++ = successor.event;
            for (std::uint32_t word : context.words)
                *place++ = word;
            context.chunk_next += words;
            context.chunk_free -= words;
        }
        record.successor_count = static_cast<std::uint32_t>(count);
        record.status.store(expanded, std::memory_order_release);
        ++context.expansions;
    }

    // After an expansion of its own, the searching thread hands the states it
    // found to the helpers, starting them when it has done enough alone.
    void hand_over_found_states()
    {
        ThreadContext& context = *contexts_[0];
        if (threads_ == 1) {
            context.stack.clear();
            return;
        }
        if (helpers_.empty()) {
            if (context.expansions < expansions_before_helpers_)
                return;
            if ((context.expansions - expansions_before_helpers_) % helpers_retry_interval == 0)
                start_helpers();
            // Alone (for now): the states found are expanded as the search reaches them.
            if (helpers_.empty()) {
                context.stack.clear();
                return;
            }
        }
        if (context.stack.empty())
            return;
        {
            std::lock_guard<std::mutex> lock(pool_mutex_);
            pool_.insert(pool_.end(), context.stack.begin(), context.stack.end());
            pool_size_.store(pool_.size(), std::memory_order_relaxed);
        }
        context.stack.clear();
        pool_ready_.notify_all();
    }

    // For the searching thread, while a helper expands the state it needs:
    // expands a state the search wants, else one of the pool, unless the pool
    // is busy or empty. Whether it took one.
    bool expand_from_pool()
    {
        if (wanted_size_.load(std::memory_order_relaxed) == 0 && pool_size_.load(std::memory_order_relaxed) == 0)
            return false;
        std::uint32_t id;
        {
            std::unique_lock<std::mutex> lock(pool_mutex_, std::try_to_lock);
            if (!lock.owns_lock())
                return false;
            std::vector<std::uint32_t>& from = wanted_.empty() ? pool_ : wanted_;
            if (from.empty())
                return false;
            id = from.back();
            from.pop_back();
            wanted_size_.store(wanted_.size(), std::memory_order_relaxed);
            pool_size_.store(pool_.size(), std::memory_order_relaxed);
        }
        Record& record = this->record(id);
        std::uint8_t status = found;
        if (record.status.compare_exchange_strong(status, claimed, std::memory_order_acquire)) {
            expand(0, record);
            hand_over_found_states();
        }
        return true;
    }

    // For the searching thread, between its own expansions: whether every
    // state handed to the helpers is expanded. It is when every helper waits
    // on an empty pool, since the searching thread hands over what its
    // expansions find at once while it has helpers. States found before it
    // had them stay on its path unexpanded, and it expands them itself (see
    // want). False when the pool is busy.
    bool everything_expanded()
    {
        std::unique_lock<std::mutex> lock(pool_mutex_, std::try_to_lock);
        return lock.owns_lock() && pool_.empty() && wanted_.empty() && waiting_helpers_ == helpers_.size();
    }

    // Starts as many helpers as the searches running at once leave free, of
    // the threads_ - 1 this search may have.
    void start_helpers()
    {
        unsigned int const limit = threads_ - 1;
        unsigned int running = running_helpers().load(std::memory_order_relaxed);
        unsigned int granted;
        do
            granted = running < limit ? limit - running : 0;
        while (granted > 0 && !running_helpers().compare_exchange_weak(running, running + granted));
        try {
            for (unsigned int t = 1; t <= granted; ++t)
                helpers_.emplace_back([this, t] { help(t); });
        } catch (...) {
            // No thread to be had: those not started are free again.
            running_helpers().fetch_sub(granted - static_cast<unsigned int>(helpers_.size()));
            throw;
        }
    }

    void stop_helpers()
    {
        stop_requested_.store(true, std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> lock(pool_mutex_);
            stopping_ = true;
        }
        pool_ready_.notify_all();
        for (std::thread& helper : helpers_)
            helper.join();
        running_helpers().fetch_sub(static_cast<unsigned int>(helpers_.size()));
        helpers_.clear();
    }

    // A helper: expands the states it found itself, last found first, and
    // takes from the pool when it has none; shares half of its own when the
    // pool runs low.
    void help(unsigned int thread)
    {
        ThreadContext& context = *contexts_[thread];
        for (;;) {
            // A search that stopped early (an error, a cancellation) leaves the states found unexpanded.
            if (stop_requested_.load(std::memory_order_relaxed))
                return;
            if (wanted_size_.load(std::memory_order_relaxed) > 0)
                take_wanted(context);
            if (context.stack.empty() && !refill(context))
                return;
            std::uint32_t const id = context.stack.back();
            context.stack.pop_back();
            Record& record = this->record(id);
            std::uint8_t status = found;
            if (record.status.compare_exchange_strong(status, claimed, std::memory_order_acquire)) {
                try {
                    expand(thread, record);
                } catch (...) {
                    // Out of memory, say: kept for the searching thread, which throws it
                    // once it needs a state this helper did not expand.
                    std::lock_guard<std::mutex> lock(pool_mutex_);
                    if (!failed_.load(std::memory_order_relaxed)) {
                        failure_ = std::current_exception();
                        failed_.store(true, std::memory_order_release);
                    }
                    return;
                }
            }
            if (context.expansions % 64 == 0 && canceller_ != nullptr && canceller_->cancelled())
                return;
            if (context.stack.size() > 1 && pool_size_.load(std::memory_order_relaxed) < threads_)
                share(context);
        }
    }

    // Puts the state the search wants most on top of the helper's own. Every
    // helper sees a wanted state at once: those that find the pool busy go on
    // with their own and look again after their next expansion (or take it in
    // refill) rather than sleep on the lock in turn.
    void take_wanted(ThreadContext& context)
    {
        std::unique_lock<std::mutex> lock(pool_mutex_, std::try_to_lock);
        if (!lock.owns_lock() || wanted_.empty())
            return;
        context.stack.push_back(wanted_.back());
        wanted_.pop_back();
        wanted_size_.store(wanted_.size(), std::memory_order_relaxed);
    }

    // Takes a batch from the pool (or a wanted state), waiting for one; false
    // once the search is over.
    bool refill(ThreadContext& context)
    {
        std::unique_lock<std::mutex> lock(pool_mutex_);
        ++waiting_helpers_;
        pool_ready_.wait(lock, [this] { return stopping_ || !pool_.empty() || !wanted_.empty(); });
        --waiting_helpers_;
        if (stopping_)
            return false;
        if (!wanted_.empty()) {
            context.stack.push_back(wanted_.back());
            wanted_.pop_back();
            wanted_size_.store(wanted_.size(), std::memory_order_relaxed);
            return true;
        }
        std::size_t const count = std::min(shared_batch, std::max<std::size_t>(1, pool_.size() / 2));
        context.stack.assign(pool_.end() - static_cast<std::ptrdiff_t>(count), pool_.end());
        pool_.resize(pool_.size() - count);
        pool_size_.store(pool_.size(), std::memory_order_relaxed);
        return true;
    }

    // Moves the older half of the helper's own states to the pool.
    void share(ThreadContext& context)
    {
        std::size_t const count = context.stack.size() / 2;
        {
            std::lock_guard<std::mutex> lock(pool_mutex_);
            pool_.insert(pool_.end(), context.stack.begin(), context.stack.begin() + static_cast<std::ptrdiff_t>(count));
            pool_size_.store(pool_.size(), std::memory_order_relaxed);
        }
        context.stack.erase(context.stack.begin(), context.stack.begin() + static_cast<std::ptrdiff_t>(count));
        pool_ready_.notify_all();
    }

    Expand expand_;
    Canceller* canceller_;
    unsigned int const threads_;
    std::uint32_t const expansions_before_helpers_;
    // Set once, when the helpers are to stop; each helper looks before every state it takes.
    // (The waits on the pool look at stopping_.)
    std::atomic<bool> stop_requested_{false};
    Block** directory_;
    std::atomic<std::uint32_t> next_block_{0};
    // Guards taking a block, and the maps blocks are cut from (the last one current).
    std::mutex blocks_mutex_;
    std::vector<void*> block_maps_;
    std::vector<std::unique_ptr<ThreadContext>> contexts_;
    // The pool, which any thread may write at any time, on lines apart from
    // the members above and below, which are read for every state or successor.
    alignas(64) std::mutex pool_mutex_;
    std::condition_variable pool_ready_;
    std::vector<std::uint32_t> pool_;
    std::atomic<std::size_t> pool_size_{0};
    // States on the searching thread's path, most urgent last, also under pool_mutex_.
    std::vector<std::uint32_t> wanted_;
    std::atomic<std::size_t> wanted_size_{0};
    bool stopping_ = false;
    // Helpers waiting in refill, also under pool_mutex_.
    std::size_t waiting_helpers_ = 0;
    // The first failure of a helper, set once under pool_mutex_ before failed_.
    std::exception_ptr failure_;
    std::atomic<bool> failed_{false};
    alignas(64) std::vector<std::thread> helpers_;
    std::vector<std::uint64_t> numbered_;
    // The searching thread's: whether every state handed over is expanded
    // (once found true, never tested again), and the calls of want that had
    // nothing to hand over.
    bool all_expanded_ = false;
    std::uint32_t wants_of_none_ = 0;
};

} // namespace Corvane
