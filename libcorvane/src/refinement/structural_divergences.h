#pragma once

// What a machine's structure tells about its divergences, found once per
// machine without searching its states: an explicit machine's divergent
// states from the strongly connected components of its tau transitions, and
// for a high-level machine whether any tau cycle can exist at all, from its
// rules and the cycles of its leaves. Where the argument does not apply (a
// wrapped, reduced or lazily built machine, divergence marks, components that
// restart in a tau cycle of formats), the answer is "unknown" and the machine's
// states are searched as before.

#include <optional>

#include "lts/bit_set.h"

namespace Corvane {

class Canceller;
class HighLevelMachine;
class Machine;
class TabularEnumeratedMachine;

class StructuralDivergences {
public:
    enum class Kind {
        unknown,   // the structure does not decide: search
        none,      // no state of the machine diverges
        explicitly // an explicit machine: exactly divergent_states diverge
    };

    // The analysis of the machine; empty when the canceller was cancelled meanwhile.
    static std::optional<StructuralDivergences> of(Machine const& machine, Canceller* canceller);

    // The states of the explicit machine that can start an unbounded run of
    // tau events: those on a tau cycle and those that reach one by tau. Empty
    // (no value) when cancelled.
    static std::optional<BitSet> explicit_divergent_states(TabularEnumeratedMachine const& machine,
                                                           Canceller* canceller);
    // Whether the high-level machine is free of tau cycles by the argument in
    // structural_divergences.cpp: false when the argument does not decide.
    // Throws CancelledException.
    static bool high_level_machine_has_no_tau_cycle(HighLevelMachine const& machine, Canceller* canceller);

    Kind kind() const { return kind_; }
    // For Kind::explicitly, whether the state diverges.
    bool diverges(unsigned int state) const { return divergent_states_.member(state); }

private:
    Kind kind_ = Kind::unknown;
    BitSet divergent_states_;
};

} // namespace Corvane
