#pragma once

// The prefix choice over a set of events: every event of the set is offered,
// and whichever is taken the process continues as its one argument.

#include "csp/guarded_process.h"
#include "lts/bit_set.h"

namespace Corvane::ProcessCompiler::CSP {

// Shared through intrusive pointers; see GuardedProcess for threads.
class EventSetPrefixProcess : public GuardedProcess {
public:
    EventSetPrefixProcess(BitSet const& events, ProcessPtr const& argument) : GuardedProcess(argument), events_(events)
    {}

    BitSet const& events() const { return events_; }

    ProcessPtr clone(bool deep) const override;
    bool visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const override;
    // Each event of the set, with no argument taking part, to the argument afresh.
    void visit_high_level_transitions(std::vector<BitSet> const& alphabets,
                                      HighLevelTransitionVisitor const& visitor) const override;
    std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override;
    bool operator==(Process const& other) const override;
    bool operator!=(Process const& other) const override { return !(*this == other); }
    std::uint64_t hash_code() const override;
    std::uint8_t kind() const override { return EventSetPrefixProcessKind; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
    void pretty_print_operator_description(SessionPrinter& printer) const override;

    bool is_commutative() const override;

private:
    BitSet events_;
};

} // namespace Corvane::ProcessCompiler::CSP
