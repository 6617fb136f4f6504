// Compressed processes explored before their machines exist, against the
// engine operators that later build their machines: for random terms, the
// process-level exploration of prioritise(P) and chase(P) is strongly
// bisimilar to the engine's operator applied to the enumerated machine of P.

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include <gtest/gtest.h>

#include "compressions/prioritise.h"
#include "lts/int_node.h"
#include "lts/mutable_enumerated_machine.h"
#include "lts/semantic_model.h"
#include "processes/compressed_process.h"
#include "support/ops_test_session.h"
#include "support/term_generator.h"
#include "support/transition_system.h"

namespace Corvane::ProcessCompiler::Testing {
namespace {

// The system as a tabular machine rooted at its initial state.
MachinePtr enumerated(TransitionSystem const& system)
{
    boost::intrusive_ptr<MutableEnumeratedMachine> machine(new MutableEnumeratedMachine());
    for (unsigned int state = 0; state < system.state_count(); ++state)
        machine->create_node();
    for (unsigned int state = 0; state < system.state_count(); ++state)
        for (auto const& [event, target] : system.transitions(state))
            machine->add_transition(state, event, target);
    machine->set_enumerated_root(TransitionSystem::initial_state);
    machine->finalise();
    return machine;
}

struct NodeHash {
    std::size_t operator()(std::shared_ptr<Node> const& node) const { return node->hash_code(); }
};
struct NodeEqual {
    bool operator()(std::shared_ptr<Node> const& a, std::shared_ptr<Node> const& b) const { return *a == *b; }
};

TransitionSystem explore_machine(Machine const& machine)
{
    std::unique_ptr<MachineAccessor> accessor = machine.new_accessor(Machine::transitions_property);
    std::unordered_map<std::shared_ptr<Node>, unsigned int, NodeHash, NodeEqual> ids;
    auto const visit = [&](std::shared_ptr<Node> const& node, auto const& report) {
        for (accessor->setup_for_node(*node); accessor->has_current_after(); accessor->advance_after())
            report(accessor->current_after_event(), std::shared_ptr<Node>(accessor->current_after().clone()));
    };
    return explore(
        std::shared_ptr<Node>(machine.root_node()), ids, [](std::shared_ptr<Node> const& node) { return node; }, visit,
        200000);
}

// The engine operator from the factory applied to the machine of P, against
// the compression of P explored at the process level.
::testing::AssertionResult agree(ProcessPtr const& process, CompressionPtr const& compression)
{
    MachinePtr const machine = enumerated(explore_process(process));
    MachinePtr const engine =
        compression->create_operator()
            ->create_operator(FailuresDivergencesModel::instance(), machine, IntNode(TransitionSystem::initial_state))
            ->apply(false, false, nullptr);
    TransitionSystem const expected = explore_machine(*engine);
    TransitionSystem const found = explore_process(new CompressedProcess(compression, process));
    if (strongly_bisimilar(found, expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "found:\n" << found.text() << "engine:\n" << expected.text();
}

// Sets over tau, tick, a, b and c, or pairs of them.
TEST(CompressedTerms, PrioritisedTermsAgreeWithTheEnginesPrioritise)
{
    for (bool pair_form : {false, true}) {
        for (std::uint32_t seed = 0; seed < 300; ++seed) {
            TermGenerator generator(seed);
            TermPtr const term = generator.term(3);
            CompressionPtr prioritise;
            if (pair_form) {
                std::vector<Prioritise::EventPair> pairs;
                for (unsigned int i = generator.below(4); i > 0; --i)
                    pairs.emplace_back(1 + generator.below(5), 2 + generator.below(4));
                prioritise = new Prioritise(pairs);
            } else {
                std::vector<BitSet> sets(1 + generator.below(3));
                for (BitSet& set : sets)
                    for (unsigned int event : generator.event_set())
                        set.insert(event);
                if (generator.below(2) == 0)
                    sets.front().insert(2);
                prioritise = new Prioritise(sets);
            }
            ASSERT_TRUE(agree(to_process(*term), prioritise))
                << "seed " << seed << (pair_form ? ", pairs: " : ", sets: ") << term->text();
        }
    }
}

// Chase follows the first tau; where a state has at most one, the process
// level and the engine's chase machine agree, also on a cycle of taus, which
// both turn into divergence.
TEST(CompressedTerms, ChasedProcessesAgreeWithTheEnginesChase)
{
    struct Row {
        char const* name;
        std::vector<std::tuple<unsigned int, unsigned int, unsigned int>> transitions;
    };
    Row const rows[] = {
        {"a tau chain", {{0, 1, 1}, {0, A, 2}, {1, 1, 2}, {2, B, 0}, {2, C, 3}}},
        {"no taus", {{0, A, 1}, {1, B, 0}}},
        {"a tau self-loop", {{0, A, 1}, {1, 1, 1}, {1, B, 0}}},
        {"a cycle of taus", {{0, 1, 1}, {1, 1, 2}, {1, A, 3}, {2, 1, 1}, {3, C, 0}}},
        {"a cycle of taus reached by a", {{0, A, 1}, {0, B, 3}, {1, 1, 2}, {2, 1, 1}, {3, 1, 3}}},
    };
    for (Row const& row : rows) {
        unsigned int states = 1;
        for (auto const& [source, event, target] : row.transitions)
            states = std::max({states, source + 1, target + 1});
        auto const machine = explicit_machine(0, states, row.transitions);
        EXPECT_TRUE(agree(to_process(*machine_term(machine, 0)), Chase())) << row.name;
    }
}

} // namespace
} // namespace Corvane::ProcessCompiler::Testing
