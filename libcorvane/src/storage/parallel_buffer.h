#pragma once

// Routes the records (key, then value) that worker threads produce during a
// breadth-first ply to the worker that owns each key, which alone inserts it
// into its stores. Each producer fills one table per (owner, key size); a full
// table goes straight to the owner's merging buffer when the producer is the
// owner, otherwise onto the owner's pending queue under the owner's mutex. Each
// owner drains its queue, merges the tables into its store for the ply and, at
// the end of the ply, hands the store out and starts a fresh one. The caller
// decides the owner of each key.
//
// Instances: ParallelBuffer<BTree, MergingBTreeBuffer> (tables are MemoryBlocks
// recycled through pools) and ParallelBuffer<LSMTree, MergingLSMTreeBuffer>
// (tables are LSM-tree accessors, each written as a sorted table when added).

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/fatal_error.h"
#include "storage/multi_size_store.h"

namespace Corvane {

class DirectBackingStore;

// Shared by the worker threads of one explorer. Only the pending queues are
// touched by several threads; everything else of a worker belongs to its thread.
template <typename Store, typename MergingBuffer>
class ParallelBuffer {
public:
    using Table = typename MergingBuffer::Table;
    using Group = typename MergingBuffer::Group;
    using StoreSet = MultiSizeStore<Store>;

    template <typename Derived>
    class Producer;
    class Worker;
    class ExtraWorker;

    // The workers are made afterwards, one per worker thread, and all of them
    // before any table is passed on. capacity: the records of a table;
    // merge_records: the records an owner gathers before it merges them into
    // its store (ten tables at least). A merge costs about the blocks it
    // touches, so the fewer, larger merges the better, whatever the tables.
    ParallelBuffer(std::uint32_t workers, std::vector<unsigned int> const& key_sizes, std::uint32_t value_size,
                   std::uint32_t capacity, std::uint32_t merge_records = 0)
        : worker_count_(workers), value_size_(value_size), capacity_(capacity),
          merge_tables_(std::max<std::uint32_t>(10, merge_records / std::max<std::uint32_t>(capacity, 1))),
          largest_key_words_(*std::max_element(key_sizes.begin(), key_sizes.end()) / 8), key_sizes_(key_sizes),
          workers_(workers), shared_pool_(make_group(nullptr, 0))
    {
        CORVANE_ASSERT(workers > 0);
        for (auto& worker : workers_)
            worker.store(nullptr, std::memory_order_relaxed);
    }
    ParallelBuffer(ParallelBuffer const&) = delete;
    ParallelBuffer& operator=(ParallelBuffer const&) = delete;

    std::uint32_t worker_count() const { return worker_count_; }
    std::vector<unsigned int> const& key_sizes() const { return key_sizes_; }
    Worker* worker(std::uint32_t index) const { return workers_[index].load(std::memory_order_acquire); }

private:
    static std::unique_ptr<Group> make_group(Group* parent, std::uint32_t maximum)
    {
        if constexpr (std::is_constructible_v<Group, Group*, std::uint32_t>)
            return std::make_unique<Group>(parent, maximum);
        else
            return std::make_unique<Group>();
    }

    // Index of the outgoing table for (destination, key size).
    std::size_t table_index(std::uint32_t destination, std::uint32_t key_size) const
    {
        return std::size_t{destination} * (largest_key_words_ + 1) + key_size / 8;
    }
    std::size_t table_count() const { return std::size_t{worker_count_} * (largest_key_words_ + 1); }

    std::uint32_t worker_count_;
    std::uint32_t value_size_;
    std::uint32_t capacity_;
    std::uint32_t merge_tables_;
    std::uint32_t largest_key_words_;
    std::vector<unsigned int> key_sizes_;
    std::vector<std::atomic<Worker*>> workers_;
    std::unique_ptr<Group> shared_pool_;
};

// The outgoing tables of a producer, one per (destination, key size); a full
// table is passed on (the derived class's flush_buffer) before a slot is taken.
//
// A producer claims every free slot of an outgoing table when it takes the
// table on, and writes records through a cursor of its own: a table's header
// is touched only when the table changes hands, not per record. Tables pass
// between threads, so the headers of tables that other threads are filling
// or merging may share cache lines with those of this producer's; a write per
// record into such a line stalls every thread that uses it.
template <typename Store, typename MergingBuffer>
template <typename Derived>
class ParallelBuffer<Store, MergingBuffer>::Producer {
public:
    // A record slot (key size + value size bytes) bound for `destination`.
    void* take_next_slot(std::uint32_t destination, std::uint32_t key_size)
    {
        Cursor& cursor = cursors_[buffer_->table_index(destination, key_size)];
        if (cursor.next == cursor.end)
            static_cast<Derived*>(this)->flush_buffer(key_size, destination);
        void* const slot = cursor.next;
        cursor.next += key_size + buffer_->value_size_;
        // A recycled table's lines were last held by the core that merged it:
        // each first write to one waits for the line to come over, and the
        // writes to the eight or so tables that a producer fills at once
        // share its store buffer. The line a few records on is asked for
        // ahead, for writing, while the records before it are written; near
        // the table's end that is a line past it, which a prefetch names
        // without harm, at the cost of no test on every record.
        prefetch_for_writing(
            reinterpret_cast<void const*>(reinterpret_cast<std::uintptr_t>(cursor.next) + write_ahead_bytes));
        return slot;
    }

protected:
    explicit Producer(ParallelBuffer const& buffer)
        : buffer_(&buffer), outgoing_(buffer.table_count()), cursors_(buffer.table_count())
    {}

    std::unique_ptr<Table>& outgoing_table(std::uint32_t destination, std::uint32_t key_size)
    {
        return outgoing_[buffer_->table_index(destination, key_size)];
    }

    // Takes on the table now in the slot for (destination, key size): claims
    // its free slots for the cursor.
    void open_table(std::uint32_t destination, std::uint32_t key_size)
    {
        std::size_t const index = buffer_->table_index(destination, key_size);
        Table& table = *outgoing_[index];
        std::uint32_t const free = table.remaining_slots();
        Cursor& cursor = cursors_[index];
        cursor.next = table.take_slots(free);
        cursor.end = cursor.next + std::uint64_t{free} * (key_size + buffer_->value_size_);
    }
    // Gives the table's unwritten slots back, so that it holds exactly the
    // records written, before it is looked at or passed on.
    void close_table(std::uint32_t destination, std::uint32_t key_size)
    {
        std::size_t const index = buffer_->table_index(destination, key_size);
        Cursor& cursor = cursors_[index];
        outgoing_[index]->return_slots(
            static_cast<std::uint32_t>((cursor.end - cursor.next) / (key_size + buffer_->value_size_)));
        cursor = Cursor{};
    }
    void open_tables()
    {
        for (std::uint32_t destination = 0; destination < buffer_->worker_count_; ++destination)
            for (unsigned int key_size : buffer_->key_sizes_)
                open_table(destination, key_size);
    }
    // Drops the tables; the producer is not used afterwards.
    void release_tables()
    {
        outgoing_.clear();
        cursors_.clear();
    }

    ParallelBuffer const* buffer_;
    std::vector<std::unique_ptr<Table>> outgoing_;

private:
    // Added to the address as a number: the line may lie past the table.
    static constexpr std::uintptr_t write_ahead_bytes = 128;
    // __builtin_prefetch asks for writing only where the target has the
    // instruction; x86-64 processors without it take it as a no-op.
    static void prefetch_for_writing(void const* address)
    {
#if defined(__x86_64__)
        asm volatile("prefetchw %0" : : "m"(*static_cast<char const*>(address)));
#else
        __builtin_prefetch(address, 1);
#endif
    }
    struct Cursor {
        unsigned char* next = nullptr;
        unsigned char* end = nullptr;
    };
    std::vector<Cursor> cursors_;
};

// The side of one owning worker thread. Owned by that thread; only
// recieve_buffer and recieve_buffer_and_steal are called by other threads.
template <typename Store, typename MergingBuffer>
class ParallelBuffer<Store, MergingBuffer>::Worker : public Producer<Worker> {
    using Producer<Worker>::buffer_;
    using Producer<Worker>::outgoing_;
    using Producer<Worker>::outgoing_table;
    using Producer<Worker>::open_table;
    using Producer<Worker>::close_table;

public:
    Worker(ParallelBuffer& buffer, std::uint32_t index, DirectBackingStore* backing_store)
        : Producer<Worker>(buffer), index_(index), backing_store_(backing_store)
    {
        store_ = std::make_unique<StoreSet>(buffer.key_sizes_, buffer.value_size_, backing_store, buffer.worker_count_,
                                            StoreSet::level_growth_bytes());
        pool_ = make_group(buffer.shared_pool_.get(), 4 * buffer.worker_count_);
        merging_.resize(buffer.largest_key_words_ + 1);
        for (unsigned int key_size : buffer.key_sizes_) {
            merging_[key_size / 8] =
                std::make_unique<MergingBuffer>(*pool_, key_size, buffer.value_size_, buffer.merge_tables_,
                                                buffer.capacity_);
            merging_[key_size / 8]->set_backing_store(store_->store_for_key_size(key_size));
        }
        buffer.workers_[index].store(this, std::memory_order_release);
        for (std::uint32_t destination = 0; destination < buffer.worker_count_; ++destination)
            for (unsigned int key_size : buffer.key_sizes_)
                outgoing_[buffer.table_index(destination, key_size)] =
                    merging_[key_size / 8]->allocate_table(buffer.capacity_);
        this->open_tables();
    }
    Worker(Worker const&) = delete;
    Worker& operator=(Worker const&) = delete;
    ~Worker() { reset(); }

    void flush_buffer(std::uint32_t key_size, std::uint32_t destination)
    {
        close_table(destination, key_size);
        std::unique_ptr<Table>& table = outgoing_table(destination, key_size);
        if (!table->is_empty()) {
            if (destination == index_) {
                merging_[key_size / 8]->add_table(table);
                took_tables_ = true;
            } else {
                buffer_->worker(destination)->recieve_buffer(key_size, table);
            }
            table = merging_[key_size / 8]->allocate_table(buffer_->capacity_);
        }
        open_table(destination, key_size);
    }

    // Queues a table for this worker; any thread.
    void recieve_buffer(std::uint32_t key_size, std::unique_ptr<Table>& table)
    {
        std::lock_guard lock(mutex_);
        pending_.emplace_back(key_size, std::move(table));
    }

    // Queues a table for this worker and returns a fresh one from this worker's pool; any thread.
    std::unique_ptr<Table> recieve_buffer_and_steal(std::uint32_t key_size, std::unique_ptr<Table>& table)
    {
        recieve_buffer(key_size, table);
        return merging_[key_size / 8]->allocate_table(buffer_->capacity_);
    }

    // Merges the queued tables; owner thread only.
    void process_pending_writes()
    {
        for (;;) {
            std::pair<std::uint32_t, std::unique_ptr<Table>> entry;
            {
                std::lock_guard lock(mutex_);
                if (pending_.empty())
                    return;
                entry = std::move(pending_.back());
                pending_.pop_back();
            }
            merging_[entry.first / 8]->add_table(entry.second);
            took_tables_ = true;
        }
    }

    // Merges the queued tables and every table held for a merge into the
    // store now, however few: for a wait in which the owner has nothing else
    // to do. Owner thread only.
    void merge_everything_held()
    {
        process_pending_writes();
        flush_merges();
    }

    // Passes on every partly filled outgoing table: own ones first, then the
    // other destinations in rotation from this worker's index.
    void flush()
    {
        for (std::uint32_t i = 0; i < buffer_->worker_count_; ++i) {
            std::uint32_t destination = (i + index_) % buffer_->worker_count_;
            for (unsigned int key_size : buffer_->key_sizes_)
                flush_buffer(key_size, destination);
        }
    }

    // Merges everything held into the store, hands it out and starts a fresh
    // one: the last store given back, when there is one, else a new one.
    std::unique_ptr<StoreSet> take_store()
    {
        flush_merges();
        took_tables_ = false;
        std::unique_ptr<StoreSet> full = std::move(store_);
        if (spare_store_ != nullptr)
            store_ = std::move(spare_store_);
        else
            store_ = std::make_unique<StoreSet>(buffer_->key_sizes_, buffer_->value_size_, backing_store_,
                                                 buffer_->worker_count_, StoreSet::level_growth_bytes());
        for (unsigned int key_size : buffer_->key_sizes_)
            merging_[key_size / 8]->set_backing_store(store_->store_for_key_size(key_size));
        return full;
    }

    StoreSet& peek_store() const { return *store_; }

    // Whether no table came to this worker since it last handed out its
    // store: its store, its merges and its queue are all empty, and
    // take_store would hand out an empty store. Owner thread only.
    bool holds_nothing() const
    {
        if (took_tables_)
            return false;
        std::lock_guard lock(mutex_);
        return pending_.empty();
    }

    // Takes back a store that take_store handed out, once its user is done
    // with it: it is emptied and serves as the next fresh store. `untouched`:
    // the store was handed out empty and no one wrote or read it since, so
    // that it is as fresh as an emptied one.
    void give_back_store(std::unique_ptr<StoreSet> store, bool untouched = false)
    {
        if (!untouched)
            store->clear();
        spare_store_ = std::move(store);
    }

    // Releases the merging buffers with any unmerged tables, the pending tables
    // and the outgoing tables. Ends the worker's use.
    void reset()
    {
        spare_store_.reset();
        this->release_tables();
        {
            std::lock_guard lock(mutex_);
            pending_.clear();
        }
        merging_.clear();
    }

    std::uint32_t index() const { return index_; }
    std::size_t pending_tables() const
    {
        std::lock_guard lock(mutex_);
        return pending_.size();
    }

private:
    // Merges what each key size's merge holds into the store, however little.
    void flush_merges()
    {
        for (unsigned int key_size : buffer_->key_sizes_)
            merging_[key_size / 8]->flush();
    }

    std::uint32_t index_;
    std::unique_ptr<StoreSet> store_;
    std::unique_ptr<StoreSet> spare_store_;
    // Whether a table went to the merges (and so to the store) since take_store.
    bool took_tables_ = false;
    std::vector<std::unique_ptr<MergingBuffer>> merging_;
    mutable std::mutex mutex_;
    std::deque<std::pair<std::uint32_t, std::unique_ptr<Table>>> pending_;
    DirectBackingStore* backing_store_;
    std::unique_ptr<Group> pool_;
};

// A producer that owns no keys (the cluster's receiver of states from other
// nodes). Owned by its thread; gets fresh tables from the owners it feeds.
template <typename Store, typename MergingBuffer>
class ParallelBuffer<Store, MergingBuffer>::ExtraWorker : public Producer<ExtraWorker> {
    using Producer<ExtraWorker>::buffer_;
    using Producer<ExtraWorker>::outgoing_;
    using Producer<ExtraWorker>::outgoing_table;
    using Producer<ExtraWorker>::open_table;
    using Producer<ExtraWorker>::close_table;

public:
    explicit ExtraWorker(ParallelBuffer const& buffer) : Producer<ExtraWorker>(buffer)
    {
        for (std::uint32_t destination = 0; destination < buffer.worker_count_; ++destination)
            for (unsigned int key_size : buffer.key_sizes_)
                outgoing_[buffer.table_index(destination, key_size)] =
                    MergingBuffer::allocate_table(key_size, buffer.value_size_, buffer.capacity_);
        this->open_tables();
    }

    void flush_buffer(std::uint32_t key_size, std::uint32_t destination)
    {
        close_table(destination, key_size);
        std::unique_ptr<Table>& table = outgoing_table(destination, key_size);
        if (!table->is_empty())
            table = buffer_->worker(destination)->recieve_buffer_and_steal(key_size, table);
        open_table(destination, key_size);
    }

    void flush()
    {
        for (std::uint32_t destination = 0; destination < buffer_->worker_count_; ++destination)
            for (unsigned int key_size : buffer_->key_sizes_)
                flush_buffer(key_size, destination);
    }
};

} // namespace Corvane
