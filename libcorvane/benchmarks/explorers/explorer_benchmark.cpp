// The parallel breadth-first explorer on a product of counters: every state is
// a tuple of counters, each move increments one counter modulo its range, so
// the whole product (range ^ counters states) is reachable. Reports states per
// second, bytes per visited state (block caches plus the bytes their stores
// hold) and the process's peak resident memory. Run one worker count per
// process for a meaningful peak: --benchmark_filter=/8/ and so on.
//
// Arguments: workers, counters, range, padding words (extra 32-bit fields per
// state; with one or more the keys are longer than a word and the path history
// is kept).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "lts/machine.h"
#include "lts/machine_accessor.h"
#include "lts/node.h"
#include "refinement/bfs_progress.h"
#include "refinement/machine_parallel_btree_explorer.h"
#include "runtime/options.h"
#include "runtime/task.h"
#include "runtime/task_monitor.h"
#include "storage/merging_btree_buffer.h"

namespace {

using namespace Corvane;

constexpr unsigned int maximum_counters = 12;

class CounterNode final : public Node {
public:
    CounterNode(unsigned int counters, unsigned int padding) : counters_(counters), padding_(padding) {}

    std::unique_ptr<Node> clone() const override { return std::make_unique<CounterNode>(*this); }
    Node& operator=(Node const& other) override
    {
        values_ = static_cast<CounterNode const&>(other).values_;
        return *this;
    }
    bool operator<(Node const& other) const override { return values_ < cast(other).values_; }
    bool operator==(Node const& other) const override { return values_ == cast(other).values_; }
    bool operator!=(Node const& other) const override { return values_ != cast(other).values_; }
    std::uint64_t hash_code() const override { return values_[0]; }
    unsigned int configuration() const override { return 0; }

    void unpack_from_array(PackedIntArrayDescription const& description, void const* array, unsigned int first_field,
                           unsigned int, unsigned int) override
    {
        for (unsigned int i = 0; i < counters_; ++i)
            values_[i] = description.read_field(array, first_field + i);
    }
    void pack_into_array(PackedIntArrayDescription const& description, void* array,
                         unsigned int first_field) const override
    {
        for (unsigned int i = 0; i < counters_; ++i)
            description.set_field(array, first_field + i, values_[i]);
        for (unsigned int i = 0; i < padding_; ++i)
            description.set_field(array, first_field + counters_ + i, values_[i % counters_] * 40503u + i);
    }
    void pack_into_array(PackedIntArrayDescription::MultiFieldTemplate const& field_template, void* array,
                         unsigned int first_field) const override
    {
        pack_into_array(field_template.field_description(), array, first_field);
    }

    std::array<std::uint32_t, maximum_counters> values_{};

private:
    static CounterNode const& cast(Node const& node) { return static_cast<CounterNode const&>(node); }
    unsigned int counters_;
    unsigned int padding_;
};

class CounterProduct final : public Machine {
public:
    CounterProduct(unsigned int counters, unsigned int range, unsigned int padding)
        : counters_(counters), range_(range), padding_(padding)
    {}

    std::vector<std::vector<unsigned int>> node_packed_array_fields() const override
    {
        std::vector<unsigned int> fields(counters_, range_ - 1);
        fields.resize(counters_ + padding_, 0xffffffffu);
        return {fields};
    }
    std::unique_ptr<Node> node_for_unpacking() const override { return root_node(); }
    std::unique_ptr<Node> root_node() const override { return std::make_unique<CounterNode>(counters_, padding_); }
    bool initials_are_min_acceptances() const override { return false; }
    bool has_divergence_markings() const override { return false; }
    bool is_explicitly_divergent(Node const&) const override { return false; }
    BitSet alphabet(bool) const override { return BitSet(); }
    std::unique_ptr<MachineAccessor> new_accessor(Properties) const override { return nullptr; }

    unsigned int counters() const { return counters_; }
    unsigned int range() const { return range_; }

private:
    unsigned int counters_;
    unsigned int range_;
    unsigned int padding_;
};

class CounterHandler : public MachineExplorer::NodeHandler {
public:
    explicit CounterHandler(CounterProduct const& machine)
        : machine_(machine), successor_(static_cast<CounterNode&>(*machine.root_node()))
    {}

    void handle_node(MachineExplorer::NodeSink& sink, Node const& node) override
    {
        successor_ = node;
        for (unsigned int i = 0; i < machine_.counters(); ++i) {
            std::uint32_t const value = successor_.values_[i];
            successor_.values_[i] = value + 1 == machine_.range() ? 0 : value + 1;
            sink.put(successor_);
            successor_.values_[i] = value;
        }
    }

private:
    CounterProduct const& machine_;
    CounterNode successor_;
};

class CounterHandlerFactory : public MachineExplorer::NodeHandlerFactory {
public:
    explicit CounterHandlerFactory(CounterProduct const& machine) : machine_(machine) {}
    std::unique_ptr<MachineExplorer::NodeHandler> create_node_handler(MachineExplorer&) override
    {
        return std::make_unique<CounterHandler>(machine_);
    }

private:
    CounterProduct const& machine_;
};

double peak_resident_bytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

// With with_task the search reports its status lines to a task, as a check does.
void run_counter_product(benchmark::State& state, bool with_task)
{
    auto const workers = static_cast<unsigned int>(state.range(0));
    Options::set_value("refinement.bfs.workers", std::to_string(workers));
    boost::intrusive_ptr<CounterProduct> machine(new CounterProduct(static_cast<unsigned int>(state.range(1)),
                                                                    static_cast<unsigned int>(state.range(2)),
                                                                    static_cast<unsigned int>(state.range(3))));
    CounterHandlerFactory factory(*machine);
    std::uint64_t states = 0;
    double stored_bytes = 0;
    CachingStorageManager::Statistics done;
    for (auto _ : state) {
        MachineParallelBTreeExplorer<BTree, MergingBTreeBuffer> explorer(factory, machine, true, "", 0);
        explorer.initialise(*machine->root_node());
        Task* const task = with_task ? new Task("Exploring", nullptr, false) : nullptr;
        explorer.run(task, nullptr);
        if (task != nullptr)
            task->mark_as_finished(false);
        std::unique_ptr<Progress> const record = explorer.progress();
        auto const& progress = static_cast<BFSProgress const&>(*record);
        states = progress.visited_states();
        done = progress.done_storage_statistics();
        CachingStorageManager::Statistics storage = done;
        storage.combine(progress.history_storage_statistics());
        stored_bytes = static_cast<double>(storage.cache_size()) +
                       static_cast<double>(storage.ultimate_store_statistics().stored_bytes());
    }
    state.counters["states"] = static_cast<double>(states);
    state.counters["states_per_second"] =
        benchmark::Counter(static_cast<double>(states), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes_per_state"] = stored_bytes / static_cast<double>(states);
    state.counters["peak_resident_bytes"] = peak_resident_bytes();
    // The visited-state stores' blocks and cache misses (each miss reads a
    // block back, and writes one out when the block it replaces was changed).
    state.counters["done_blocks"] = static_cast<double>(done.allocated_blocks());
    state.counters["done_cache_misses"] = static_cast<double>(done.cache_misses());
    Options::reset_value("refinement.bfs.workers");
}

void BM_CounterProduct(benchmark::State& state)
{
    run_counter_product(state, false);
}

void BM_DeepCounter(benchmark::State& state)
{
    TaskMonitor::set_shared_task_monitor(new SilentTaskMonitor);
    run_counter_product(state, true);
}

// 10^7 states: seven counters of ten, in one word (single-word keys, no
// history), and with two padding fields (16-byte keys and the path history);
// 10^6 states for a quick look.
BENCHMARK(BM_CounterProduct)
    ->ArgNames({"workers", "counters", "range", "padding"})
    ->ArgsProduct({{1, 2, 4, 8}, {7}, {10}, {0, 2}})
    ->ArgsProduct({{1, 8}, {6}, {10}, {0, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// 10,001 plies of one state each (a single counter up to 10,000), reporting to
// a task: the fixed cost of a ply, which long thin state spaces pay per state.
BENCHMARK(BM_DeepCounter)
    ->ArgNames({"workers", "counters", "range", "padding"})
    ->ArgsProduct({{1, 2}, {1}, {10001}, {0, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
