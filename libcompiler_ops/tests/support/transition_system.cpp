#include "transition_system.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "term.h"

namespace Corvane::ProcessCompiler::Testing {

namespace {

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
    std::unordered_map<ProcessPtr, unsigned int, ProcessHash, ProcessEqual> ids;
    NoNames const names;
    auto const visit = [&](ProcessPtr const& state, auto const& report) {
        state->visit_transitions(names, [&](unsigned int event, ProcessPtr const& successor) {
            report(event, successor);
            return true;
        });
    };
    return explore(
        process, ids, [](ProcessPtr const& state) { return state; }, visit, max_states);
}

bool strongly_bisimilar(TransitionSystem const& a, TransitionSystem const& b)
{
    // Partition refinement over the disjoint union: b's states follow a's.
    unsigned int const offset = a.state_count();
    unsigned int const n = offset + b.state_count();
    auto const transitions = [&](unsigned int state) -> auto const&
    {
        return state < offset ? a.transitions(state) : b.transitions(state - offset);
    };
    auto const shift = [&](unsigned int state, unsigned int target) {
        return state < offset ? target : target + offset;
    };
    std::vector<unsigned int> block(n, 0);
    std::size_t blocks = 1;
    for (;;) {
        std::map<std::pair<unsigned int, std::set<std::pair<unsigned int, unsigned int>>>, unsigned int> signatures;
        std::vector<unsigned int> next(n);
        for (unsigned int state = 0; state < n; ++state) {
            std::set<std::pair<unsigned int, unsigned int>> signature;
            for (auto const& [event, target] : transitions(state))
                signature.emplace(event, block[shift(state, target)]);
            auto const key = std::make_pair(block[state], std::move(signature));
            next[state] = signatures.emplace(key, static_cast<unsigned int>(signatures.size())).first->second;
        }
        block = std::move(next);
        if (signatures.size() == blocks)
            break;
        blocks = signatures.size();
    }
    return block[TransitionSystem::initial_state] == block[offset + TransitionSystem::initial_state];
}

} // namespace Corvane::ProcessCompiler::Testing
