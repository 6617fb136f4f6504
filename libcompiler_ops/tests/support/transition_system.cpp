/*
 * Turns compiler processes and machines into numbered transition systems and compares such
 * systems. Both explorations supply a map with value-based hash and equality and a visitor that
 * reports successors, and leave the numbering and the queue to the explore template. The
 * comparison refines one partition over the states of both systems until it is stable, with tau
 * treated like any other event.
 */
#include "transition_system.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include <boost/container_hash/hash.hpp>

#include "lts/machine_accessor.h"
#include "term.h"

namespace Corvane::ProcessCompiler::Testing {

namespace {

// Hashes the process and not its pointer, so that equal processes held in separate objects get one
// state number.
struct ProcessHash {
    std::size_t operator()(ProcessPtr const& process) const { return process->hash_code(); }
};
struct ProcessEqual {
    bool operator()(ProcessPtr const& a, ProcessPtr const& b) const { return a == b || *a == *b; }
};

struct NoNames : NamedProcessSource {
    ProcessPtr process_for_name(unsigned int) const override { return nullptr; }
};

} // namespace

std::vector<unsigned int> TransitionSystem::initial_events() const
{
    // State 1 must exist here: a system fresh from its constructor holds only the final state, and
    // explore adds the initial one.
    std::set<unsigned int> events;
    for (auto const& [event, target] : transitions_[initial_state])
        events.insert(event);
    return {events.begin(), events.end()};
}

std::string TransitionSystem::text() const
{
    std::string text;
    for (unsigned int state = 0; state < state_count(); ++state) {
        text += std::to_string(state) + ":";
        for (auto const& [event, target] : transitions_[state])
            text += " " + event_name(event) + "->" + std::to_string(target);
        text += "\n";
    }
    return text;
}

TransitionSystem explore_process(ProcessPtr const& process, unsigned int max_states)
{
    // The temporary source lives until the whole exploration has returned.
    return explore_process(NoNames(), process, max_states);
}

TransitionSystem explore_process(NamedProcessSource const& source, ProcessPtr const& process, unsigned int max_states)
{
    // Must start empty: explore queues a state only when its key is new, so an initial state
    // already in the map would never be visited.
    std::unordered_map<ProcessPtr, unsigned int, ProcessHash, ProcessEqual> ids;
    auto const visit = [&](ProcessPtr const& state, auto const& report) {
        state->visit_transitions(source, [&](unsigned int event, ProcessPtr const& successor) {
            report(event, successor);
            return true;
        });
    };
    return explore(
        process, ids, [](ProcessPtr const& state) { return state; }, visit, max_states);
}

TransitionSystem explore_machine(Machine const& machine, unsigned int max_states)
{
    using NodePtr = std::shared_ptr<Node const>;
    struct NodeHash {
        std::size_t operator()(NodePtr const& node) const { return node->hash_code(); }
    };
    struct NodeEqual {
        bool operator()(NodePtr const& a, NodePtr const& b) const { return *a == *b; }
    };
    std::unordered_map<NodePtr, unsigned int, NodeHash, NodeEqual> ids;
    std::unique_ptr<MachineAccessor> const accessor = machine.new_accessor(Machine::transitions_property);
    // One accessor can serve all nodes because explore only queues the successors reported, so no
    // visit starts inside another. Each successor is cloned since the map and the queue keep it
    // after the accessor has moved on.
    auto const visit = [&](NodePtr const& state, auto const& report) {
        accessor->setup_for_node(*state);
        for (; accessor->has_current_after(); accessor->advance_after())
            report(accessor->current_after_event(), NodePtr(accessor->current_after().clone()));
    };
    return explore(
        NodePtr(machine.root_node()), ids, [](NodePtr const& state) { return state; }, visit, max_states);
}

bool strongly_bisimilar(TransitionSystem const& a, TransitionSystem const& b)
{
    // Partition refinement over the disjoint union: b's states follow a's. Each round gives every state
    // the number of its signature (its block, then its (event, block of the target) pairs, sorted and
    // without repeats); the partition is stable when a round makes no new block.
    unsigned int const offset = a.state_count();
    unsigned int const n = offset + b.state_count();
    auto const transitions = [&](unsigned int state) -> auto const&
    {
        return state < offset ? a.transitions(state) : b.transitions(state - offset);
    };
    auto const shift = [&](unsigned int state, unsigned int target) {
        return state < offset ? target : target + offset;
    };
    struct SignatureHash {
        std::size_t operator()(std::vector<unsigned int> const& signature) const
        {
            return boost::hash_range(signature.begin(), signature.end());
        }
    };
    // All states start in one block. For two systems whose state 1 has only the transition 3->0,
    // the first round gives the signatures {0}, {0,3,0}, {0}, {0,3,0} and so the blocks 0, 1, 0,
    // 1; the second round again finds two, and the loop ends.
    std::vector<unsigned int> block(n, 0);
    std::size_t blocks = 1;
    std::vector<std::pair<unsigned int, unsigned int>> pairs;
    for (;;) {
        std::unordered_map<std::vector<unsigned int>, unsigned int, SignatureHash> signatures(n);
        std::vector<unsigned int> next(n);
        for (unsigned int state = 0; state < n; ++state) {
            pairs.clear();
            for (auto const& [event, target] : transitions(state))
                pairs.emplace_back(event, block[shift(state, target)]);
            // Bisimilarity ignores the order and number of equal moves, so they must not show in
            // the signature.
            std::sort(pairs.begin(), pairs.end());
            pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
            // With the old block in front, states once separated stay separated. Blocks can
            // therefore only split, which makes an unchanged count proof of an unchanged partition
            // and bounds the rounds by n.
            std::vector<unsigned int> signature{block[state]};
            for (auto const& [event, target_block] : pairs) {
                signature.push_back(event);
                signature.push_back(target_block);
            }
            // The size is read before the insertion, so a new signature takes the next free number
            // and a known one keeps its own.
            next[state] =
                signatures.emplace(std::move(signature), static_cast<unsigned int>(signatures.size())).first->second;
        }
        block = std::move(next);
        if (signatures.size() == blocks)
            break;
        blocks = signatures.size();
    }
    return block[TransitionSystem::initial_state] == block[offset + TransitionSystem::initial_state];
}

} // namespace Corvane::ProcessCompiler::Testing
