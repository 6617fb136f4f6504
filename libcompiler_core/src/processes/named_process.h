#pragma once

// The process that stands for a named process by its process-name id: how
// recursion is written in a process tree. It is resolved through the source
// every time it is explored.

#include "processes/event.h"
#include "processes/process.h"

namespace Corvane::ProcessCompiler {

class Session;

// A session makes one per process-name id and shares it. Immutable.
class NamedProcess : public Process {
public:
    explicit NamedProcess(unsigned int const& name) : name_(name) {}
    // Numbers the name in the session.
    NamedProcess(Session& session, ProcessNamePtr const& name);

    unsigned int name() const { return name_; }

    ProcessPtr clone(bool deep) const override;
    // Exactly the transitions of the process the source binds to the name.
    // Throws UnguardedRecursionError when finding them, on this thread, reaches
    // the name again before any transition has been handed to a visitor.
    bool visit_transitions(NamedProcessSource const& source, TransitionVisitor const& visitor) const override;
    std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const&) const override { return nullptr; }
    bool operator==(Process const& other) const override;
    bool operator!=(Process const& other) const override { return !(*this == other); }
    std::uint64_t hash_code() const override;
    std::uint8_t kind() const override { return 0; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
    void pretty_print_operator(SessionPrinter&) const override {}
    void pretty_print_operator_description(SessionPrinter&) const override {}
    PrintingInformation pretty_print_information() const override { return {0, PrettyPrinter::NonAssociative}; }
    bool pretty_print_is_same_operator(Process const& other) const override { return other.kind() == kind(); }

private:
    unsigned int name_;
};

} // namespace Corvane::ProcessCompiler
