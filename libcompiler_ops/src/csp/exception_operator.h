#pragma once

// Exception, P [| A |> Q: P runs until it performs an event of A, which is
// performed visibly and hands over to Q; P's termination ends the process.
// The one operator with a recursive high-level form, for recursion through Q.

#include "csp/set_operator.h"
#include "processes/event_set.h"

namespace Corvane::ProcessCompiler::CSP {

// Immutable once made; any thread may use it.
class ExceptionOperator : public SetOperator {
public:
    explicit ExceptionOperator(BitSet const& events) : SetOperator(events) {}
    ExceptionOperator(Session& session, EventSet const& events);

    std::uint8_t operator_kind() const override { return ExceptionOperatorKind; }
    bool visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                           Arguments const& arguments) const override;
    void visit_high_level_transitions(std::vector<BitSet> const& alphabets,
                                      Process::HighLevelTransitionVisitor const& visitor,
                                      Arguments const& arguments) const override;
    std::unique_ptr<Process::Formats> high_level_formats(std::vector<BitSet> const& alphabets) const override;
    bool allows_recursion(unsigned int argument) const override { return argument == 1; }
    bool process_state(unsigned int argument) const override { return argument == 0; }
    EventType turned_on_by(unsigned int) const override { return Visible; }
    bool preferred_compilation_level(bool some_argument_is_not_low_level) const override
    {
        return some_argument_is_not_low_level;
    }
    void pretty_print_description(SessionPrinter& printer) const override;
    void pretty_print_operator_process(SessionPrinter& printer, OperatorProcess const& process) const override;
    PrintingInformation pretty_print_information() const override { return {8, PrettyPrinter::NonAssociative}; }

protected:
    std::uint64_t hash_seed() const override { return 983; }
    Symbol symbol() const override { return {" [| ", " |> ", " [|\u2026|> "}; }
};

} // namespace Corvane::ProcessCompiler::CSP
