#pragma once

// What a machine's structure tells about its divergences, found once per
// machine without searching its states: an explicit machine's divergent
// states by trimming from its tau graph the states that reach no tau cycle, and
// for a high-level machine whether any tau cycle can exist at all, from its
// rules and the cycles of its leaves, and where one can, which states cannot
// reach it, from the states of their leaves. Where the argument does not apply
// (a wrapped, reduced or lazily built machine, divergence marks, components
// that restart in a tau cycle of formats), the answer is "unknown" and the
// machine's states are searched as before.

#include <cstdint>
#include <optional>
#include <vector>

#include "lts/bit_set.h"

namespace Corvane {

class Canceller;
class HighLevelMachine;
class Machine;
class Node;
class TabularEnumeratedMachine;
class TauTargets;

class StructuralDivergences {
public:
    enum class Kind {
        unknown,    // the structure does not decide: search
        none,       // no state of the machine diverges
        explicitly, // an explicit machine: exactly divergent_states diverge
        by_state    // a high-level machine: a state diverges only if may_diverge
    };

    // The analysis of the machine, an explicit one's on up to `threads`
    // threads (from its tau targets when given); empty when the canceller
    // was cancelled meanwhile.
    static std::optional<StructuralDivergences> of(Machine const& machine, Canceller* canceller,
                                                   unsigned int threads = 1, TauTargets const* tau = nullptr);

    // Whether the machine's transitions are its table and it marks no state
    // divergent, so that explicit_divergent_states tells its divergences.
    static bool is_plain_table(Machine const& machine);

    // The states of the explicit machine that can start an unbounded run of
    // tau events: those on a tau cycle and those that reach one by tau. Found
    // on up to `threads` threads, from the machine's tau targets when given
    // (which are then those of its table), else from its table. Empty (no
    // value) when cancelled.
    static std::optional<BitSet> explicit_divergent_states(TabularEnumeratedMachine const& machine,
                                                           Canceller* canceller, unsigned int threads = 1,
                                                           TauTargets const* tau = nullptr);
    // Whether the high-level machine is free of tau cycles by the argument in
    // structural_divergences.cpp: false when the argument does not decide.
    // Throws CancelledException.
    static bool high_level_machine_has_no_tau_cycle(HighLevelMachine const& machine, Canceller* canceller);

    Kind kind() const { return kind_; }
    // For Kind::explicitly, whether the state diverges.
    bool diverges(unsigned int state) const { return divergent_states_.member(state); }
    // For Kind::by_state, whether the node of the high-level machine may
    // diverge: false only when it cannot (it is searched otherwise).
    bool may_diverge(Node const& node) const;

private:
    // Kind::none or Kind::by_state (filling the tables below) when the
    // argument decides, else Kind::unknown. Throws CancelledException.
    void analyse_high_level_machine(HighLevelMachine const& machine, Canceller* canceller);
    // Fills cycling_leaf_states_: per leaf that rules of R name (named), the
    // states from which it can reach a transition on a cycle of its graph
    // restricted to those events, moving on the events that staying tau rules
    // name for it (walked). False when that would take more than the budget
    // of transitions looked at. Throws CancelledException.
    bool find_cycling_leaf_states(std::vector<TabularEnumeratedMachine*> const& tables,
                                  std::vector<BitSet> const& walked, std::vector<BitSet> const& named,
                                  std::uint64_t budget, Canceller* canceller);

    Kind kind_ = Kind::unknown;
    BitSet divergent_states_;
    // Kind::by_state: per format, whether its nodes are decided by their
    // leaves, and the on-indices whose leaves can take part in a tau cycle
    // from some state; per leaf, the states from which it can.
    std::vector<bool> decided_formats_;
    struct CyclingLeaf {
        std::uint32_t on_index;
        std::uint32_t leaf;
    };
    std::vector<std::vector<CyclingLeaf>> cycling_on_indices_;
    std::vector<BitSet> cycling_leaf_states_;
};

} // namespace Corvane
