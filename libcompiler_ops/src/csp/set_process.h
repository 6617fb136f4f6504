#pragma once

// The base of RUN and CHAOS, the processes defined by an event set alone: the
// set, equality and hash over it, their printing as NAME(set), and the answers
// of a process without arguments, which is always built as a low-level machine.

#include <cstdint>

#include "lts/bit_set.h"
#include "processes/event_set.h"
#include "processes/process.h"

namespace Corvane::ProcessCompiler::CSP {

// Complete when made and never changed (apart from the hash cache), so any
// thread may explore, compare, hash or print it.
class SetProcess : public CompilableProcess {
public:
    BitSet const& events() const { return events_; }

    // Never asked: the process is always built as a low-level machine.
    std::unique_ptr<Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override;
    bool operator==(Process const& other) const override;
    bool operator!=(Process const& other) const override { return !(*this == other); }
    std::uint64_t hash_code() const override;
    // NAME(set), or "NAME(…) " when brief.
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;
    void pretty_print_operator(SessionPrinter& printer) const override { printer << name(); }
    void pretty_print_operator_description(SessionPrinter& printer) const override;
    PrintingInformation pretty_print_information() const override { return {0, PrettyPrinter::NonAssociative}; }
    bool pretty_print_is_same_operator(Process const& other) const override { return other.kind() == kind(); }

    RecursionType recursion_type() const override { return Guarded; }
    bool allows_recursion(unsigned int argument) const override;
    bool process_state(unsigned int argument) const override;
    EventType discarded_by(unsigned int argument) const override;
    EventType turned_on_by(unsigned int argument) const override;
    bool preferred_compilation_level(bool) const override { return false; }
    unsigned int argument_count() const override { return 0; }
    ProcessPtr const& argument(unsigned int i) const override;
    void set_arguments(FixedArray<ProcessPtr> const&) override {}

protected:
    explicit SetProcess(BitSet const& events) : events_(events) {}
    SetProcess(Session& session, EventSet const& events);

    // "RUN" or "CHAOS".
    virtual char const* name() const = 0;
    // The heading of the description.
    virtual char const* description() const = 0;
    virtual std::uint64_t hash_seed() const = 0;

private:
    [[noreturn]] void no_arguments(char const* question) const;

    BitSet events_;
};

} // namespace Corvane::ProcessCompiler::CSP
