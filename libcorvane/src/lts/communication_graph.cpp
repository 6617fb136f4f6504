/*
 * Builds the graph in two passes. The first gives each leaf a vertex and an alphabet, so that
 * vertex number, leaf index and alphabet index agree. The second walks the rules of the compiled
 * formats and adds each rule that can fire to the edge of every pair of its participants.
 */
#include "lts/communication_graph.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace Corvane {

CommunicationGraph high_level_machine_communication_graph(boost::intrusive_ptr<HighLevelMachine> const& machine)
{
    CommunicationGraph graph;
    std::vector<BitSet> alphabets;
    for (HighLevelMachine::Component const& leaf : machine->leaf_components()) {
        boost::add_vertex(leaf.machine, graph);
        alphabets.push_back(leaf.machine->alphabet(true));
    }
    // Unordered leaf pairs, the smaller leaf in the high half.
    std::unordered_map<std::uint64_t, CommunicationGraph::edge_descriptor> edges;
    auto const& formats = machine->compiled_formats();
    for (std::uint32_t f = 0; f < formats.size(); ++f) {
        HighLevelMachine::Format const& format = formats[f];
        for (std::uint32_t r = 0; r < format.rules.size(); ++r) {
            auto const& events = format.rules[r].component_events;
            // An event entry numbers its component within the format; format.components turns that
            // into the leaf index shared by the graph and the alphabets.
            auto leaf_of = [&](std::size_t i) { return format.components[events[i].component]; };
            bool can_fire = std::ranges::all_of(events, [&](HighLevelMachine::ComponentEvent const& entry) {
                return alphabets[format.components[entry.component]].member(entry.event);
            });
            if (!can_fire)
                continue;
            for (std::size_t i = 0; i < events.size(); ++i)
                for (std::size_t j = i + 1; j < events.size(); ++j) {
                    std::uint32_t a = std::min(leaf_of(i), leaf_of(j));
                    std::uint32_t b = std::max(leaf_of(i), leaf_of(j));
                    // Leaves (5, 2) and (2, 5) both give key 2 << 32 | 5, so the first rule
                    // creates the edge and later ones append to it.
                    auto [entry, added] = edges.try_emplace(std::uint64_t{a} << 32 | b);
                    if (added)
                        entry->second = boost::add_edge(a, b, graph).first;
                    graph[entry->second].push_back(HighLevelMachine::RuleIdentifier{f, r});
                }
        }
    }
    return graph;
}

} // namespace Corvane
