// Successor generation of the high-level accessor on a product of 8 leaves:
// each leaf is a ring of 4 states with an event of its own, and all of them
// synchronise on one shared event (with one or two successors each); a second format is entered by a hidden
// event that restarts half of the leaves. Measured with tabulated leaves read
// through the compact group, with lazy leaves, and with minimal acceptances.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <vector>

#include "../../tests/high_level_machines/high_level_fixtures.h"
#include "lts/high_level_machine.h"
#include "lts/high_level_machine_accessor.h"
#include "lts/mutable_enumerated_machine.h"

namespace {

using namespace Corvane;
using HLM = HighLevelMachine;

constexpr unsigned int leaf_count = 8;
constexpr unsigned int shared_event = 2;

// A ring of four states on the leaf's own event; the shared event from every state.
boost::intrusive_ptr<Machine> leaf(unsigned int index, bool lazy, bool branching)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> ring(new MutableEnumeratedMachine());
    for (unsigned int s = 0; s < 4; ++s)
        ring->create_node();
    for (unsigned int s = 0; s < 4; ++s) {
        ring->add_transition(s, 3 + index, (s + 1) % 4);
        ring->add_transition(s, shared_event, (s + 2) % 4);
        if (branching)
            ring->add_transition(s, shared_event, s);
    }
    ring->finalise();
    if (lazy)
        return Corvane::Testing::lazy(ring);
    return ring;
}

boost::intrusive_ptr<HighLevelMachine> product(bool lazy, bool branching)
{
    std::vector<boost::intrusive_ptr<Machine>> leaves;
    auto formats = std::make_unique<std::deque<HLM::UnCompiledFormat>>(2);
    for (unsigned int format = 0; format < 2; ++format) {
        HLM::UnCompiledFormat& f = (*formats)[format];
        HLM::UnCompiledRule together;
        together.event = shared_event;
        together.target_format = format;
        for (std::uint32_t c = 0; c < leaf_count; ++c) {
            f.components.push_back(c);
            f.rules.push_back(HLM::UnCompiledRule{3 + c, format, {{c, 3 + c}}, {}});
            together.component_events.push_back({c, shared_event});
        }
        f.rules.push_back(together);
        // Leaf 0's own event, hidden, switches format and restarts the upper half.
        f.rules.push_back(HLM::UnCompiledRule{TAU, 1 - format, {{0, 3}}, {4, 5, 6, 7}});
    }
    for (unsigned int c = 0; c < leaf_count; ++c)
        leaves.push_back(leaf(c, lazy, branching));
    boost::intrusive_ptr<HighLevelMachine> machine(new HighLevelMachine(leaves, formats, 0));
    machine->compile(nullptr, nullptr);
    return machine;
}

void successors(benchmark::State& state, bool lazy, Machine::Properties properties)
{
    auto machine = product(lazy, state.range(0) != 0);
    auto nodes = Corvane::Testing::reachable_nodes(*machine, 20000);
    auto accessor = machine->new_accessor(properties);
    std::int64_t produced = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        accessor->setup_for_node(*nodes[next]);
        next = next + 1 == nodes.size() ? 0 : next + 1;
        for (; accessor->has_current_after(); accessor->advance_after()) {
            benchmark::DoNotOptimize(&accessor->current_after());
            ++produced;
        }
        if ((properties & Machine::min_acceptances_property) != 0)
            for (; accessor->has_current_min_acceptance(); accessor->advance_min_acceptance())
                benchmark::DoNotOptimize(&accessor->current_min_acceptance());
    }
    state.SetItemsProcessed(produced);
    state.counters["successors/node"] = static_cast<double>(produced) / static_cast<double>(state.iterations());
}

void BM_SuccessorsCompactGroup(benchmark::State& state)
{
    successors(state, false, Machine::transitions_property);
}
void BM_SuccessorsLazyLeaves(benchmark::State& state)
{
    successors(state, true, Machine::transitions_property);
}
void BM_SuccessorsWithAcceptances(benchmark::State& state)
{
    successors(state, false, Machine::transitions_property | Machine::min_acceptances_property);
}

// Argument 1: every leaf has two successors on the shared event (256 for the
// shared rule); 0: one each, so a node has 10 successors and set-up dominates.
BENCHMARK(BM_SuccessorsCompactGroup)->Arg(0)->Arg(1);
BENCHMARK(BM_SuccessorsLazyLeaves)->Arg(0)->Arg(1);
BENCHMARK(BM_SuccessorsWithAcceptances)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
