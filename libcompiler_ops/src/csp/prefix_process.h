#pragma once

// The prefix e -> P of CSP: one event, then the argument. No event is special:
// a prefix of tau or tick performs that event as it is.

#include "csp/guarded_process.h"
#include "processes/event.h"

namespace Corvane::ProcessCompiler::CSP {

// Shared through intrusive pointers; see GuardedProcess for threads.
class PrefixProcess : public GuardedProcess {
public:
    PrefixProcess(unsigned int const& event, ProcessPtr const& argument) : GuardedProcess(argument), event_(event) {}
    // The session's number of the event, with no argument yet.
    PrefixProcess(Session& session, boost::intrusive_ptr<ProcessCompiler::Event> const& event);

    unsigned int event() const { return event_; }

    ProcessPtr clone(bool deep) const override;
    bool visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const override;
    // The event, with no argument taking part, to the argument afresh.
    void visit_high_level_transitions(std::vector<BitSet> const& alphabets,
                                      HighLevelTransitionVisitor const& visitor) const override;
    std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override;
    bool operator==(Process const& other) const override;
    bool operator!=(Process const& other) const override { return !(*this == other); }
    std::uint64_t hash_code() const override;
    std::uint8_t kind() const override { return PrefixProcessKind; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
    void pretty_print_operator_description(SessionPrinter& printer) const override;

    bool is_commutative() const override { return false; }

private:
    unsigned int event_;
};

} // namespace Corvane::ProcessCompiler::CSP
