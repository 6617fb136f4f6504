/*
 * Runs several arguments side by side, each limited to its own alphabet, and gives the same
 * behaviour in two forms: transitions explored one state at a time, and a single rule format for a
 * high-level machine. The constructor puts TICK into every alphabet and gathers their union, which
 * both forms then walk event by event. An event happens only when each argument whose alphabet
 * holds it takes part, while tau is passed on from one argument alone. The printing methods choose
 * a notation from the number of alphabets and the printer's abbreviation setting.
 */
#include "csp/alphabetised_parallel_operator.h"

#include <string>

#include "csp/conventions.h"
#include "csp/format_rules.h"
#include "csp/synchronisation.h"
#include "lts/events.h"
#include "pretty_printer/session_printing.h"
#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler::CSP {

AlphabetisedParallelOperator::AlphabetisedParallelOperator(std::vector<BitSet> const& alphabets)
    : alphabets_(alphabets.size())
{
    for (std::size_t i = 0; i < alphabets.size(); ++i) {
        alphabets_[i] = alphabets[i];
        // TICK goes in before the union is taken, so all_events_ holds it whenever there is at
        // least one argument, and termination then needs every argument to take part.
        alphabets_[i].insert(TICK);
        all_events_.setunion(alphabets_[i]);
    }
}

bool AlphabetisedParallelOperator::operator==(Operator const& other) const
{
    if (other.operator_kind() != AlphabetisedParallelOperatorKind)
        return false;
    auto const& theirs = static_cast<AlphabetisedParallelOperator const&>(other).alphabets_;
    if (theirs.size() != alphabets_.size())
        return false;
    // Alphabets are compared position by position, because alphabet i belongs to argument i; the
    // same sets in another order make a different operator.
    for (unsigned long i = 0; i < alphabets_.size(); ++i)
        if (theirs[i] != alphabets_[i])
            return false;
    return true;
}

std::uint64_t AlphabetisedParallelOperator::hash_code() const
{
    return cached_hash([this] {
        // Mixing in the count and then each alphabet in order keeps the hash in step with
        // operator==: equal operators have equal hashes.
        std::uint64_t hash = sequence_hash_start(alphabets_.size());
        for (BitSet const& alphabet : alphabets_)
            hash = mix_hash(event_set_hash(alphabet), hash);
        return mix_hash(hash, 877);
    });
}

void AlphabetisedParallelOperator::check_argument_count(unsigned long count) const
{
    if (count != alphabets_.size())
        panic("An alphabetised parallel of " + std::to_string(alphabets_.size()) + " alphabets was applied to " +
              std::to_string(count) + " arguments.");
}

bool AlphabetisedParallelOperator::visit_transitions(NamedProcessSource const& source,
                                                     Process::TransitionVisitor const& visitor,
                                                     Arguments const& arguments) const
{
    unsigned long const n = arguments.size();
    // With no arguments all_events_ is empty and the loop below would report nothing, so the
    // termination of SKIP is reported here.
    if (n == 0)
        return visitor(TICK, STOP);
    OperatorPtr const op = self();
    SyncVectors lists(n);
    for (unsigned int i = 0; i < n; ++i) {
        // Tau is reported at once, moving argument i alone. Other events are only collected, since
        // they depend on what the other arguments offer; those outside the argument's alphabet are
        // dropped. A false from the visitor ends the whole visit.
        bool const complete = arguments[i]->visit_transitions(source, [&](unsigned int event, ProcessPtr const& next) {
            if (event == TAU)
                return visitor(TAU, new OperatorProcess(op, arguments, i, next));
            if (alphabets_[i].member(event))
                lists[i].emplace_back(event, next);
            return true;
        });
        if (!complete)
            return false;
    }
    sort_sync_vectors(lists);
    // The last pair of each list stands for the argument keeping its process.
    for (unsigned long i = 0; i < n; ++i)
        lists[i].emplace_back(INVALID_EVENT, arguments[i]);
    FixedArray<unsigned int> starts(n);
    FixedArray<unsigned int> ends(n);
    FixedArray<unsigned int> positions(n);
    FixedArray<ProcessPtr> successors(n);
    for (unsigned int event : all_events_) {
        bool possible = true;
        for (unsigned long i = 0; i < n && possible; ++i) {
            auto const& list = lists[i];
            unsigned int const last = static_cast<unsigned int>(list.size() - 1);
            // An argument outside the event's alphabet gets the one-element range holding its
            // unchanged process. With alphabets {3, TICK} and {4, TICK}, event 3 pairs each
            // 3-successor of argument 0 with argument 1 as it stands.
            if (!alphabets_[i].member(event)) {
                starts[i] = last;
                ends[i] = last + 1;
                continue;
            }
            // Sorting has put equal events next to each other, so one range [start, end) covers
            // them all. Both scans stop at last and so leave out the closing pair; an empty range
            // means this argument refuses the event, which blocks it for all.
            unsigned int start = 0;
            while (start < last && list[start].first != event)
                ++start;
            unsigned int end = start;
            while (end < last && list[end].first == event)
                ++end;
            possible = end > start;
            starts[i] = start;
            ends[i] = end;
        }
        if (possible && !cart_product(arguments, lists, starts, ends, successors, positions, visitor, event, op))
            return false;
    }
    return true;
}

std::unique_ptr<Process::Formats> AlphabetisedParallelOperator::high_level_formats(
    std::vector<BitSet> const& alphabets) const
{
    auto formats = std::make_unique<Process::Formats>(1);
    Format& only = (*formats)[0];
    unsigned int const n = static_cast<unsigned int>(alphabets.size());
    switch_on_all(only, n);
    for (unsigned int event : all_events_) {
        // TICK gets no rule here, as it is added below only if every argument can terminate.
        if (event == TICK)
            continue;
        HighLevelMachine::UnCompiledRule& rule = only.rules.emplace_back();
        rule.event = event;
        for (unsigned int i = 0; i < n; ++i)
            if (alphabets_[i].member(event))
                rule.component_events.push_back({i, event});
    }
    // The parameter alphabets holds the events the arguments can perform, whereas the member
    // alphabets_ holds those they are allowed. With no arguments the flag stays true and the joint
    // TICK rule is still added.
    bool all_terminate = true;
    for (BitSet const& alphabet : alphabets)
        all_terminate = all_terminate && alphabet.member(TICK);
    if (all_terminate)
        add_joint_rule(only, TICK, n, 0);
    // Tau is never synchronised: each argument that can perform it gets a rule of its own.
    for (unsigned int i = 0; i < n; ++i)
        if (alphabets[i].member(TAU))
            add_single_rule(only, i, TAU, TAU, 0);
    return formats;
}

SessionPrinter& AlphabetisedParallelOperator::pretty_print(SessionPrinter& printer) const
{
    return printer << " [\u2026||\u2026] ";
}

void AlphabetisedParallelOperator::pretty_print_description(SessionPrinter& printer) const
{
    printer << "Alphabetised Parallel with process alphabets:" << PrettyPrinter::new_line;
    printer.indent();
    for (unsigned int i = 0; i < alphabets_.size(); ++i)
        printer << i + 1 << ": " << PrettyPrinter::detail::EventSet{alphabets_[i]} << PrettyPrinter::new_line;
    printer.outdent();
}

void AlphabetisedParallelOperator::pretty_print_operator_process(SessionPrinter& printer,
                                                                 OperatorProcess const& process) const
{
    using PrettyPrinter::detail::EventSet;
    unsigned long const k = alphabets_.size();
    if (k == 0) {
        printer << "SKIP";
        return;
    }
    // Three or more arguments have no infix form, so they print as a replicated parallel over
    // pairs, such as || (a, p) : {(A, P), (B, Q), (C, R)} @ [a] p. Once the printer is exhausted
    // the arguments are skipped.
    if (k >= 3 && !printer.abbreviated()) {
        printer << "|| (a, p) : {";
        for (unsigned int i = 0; i < k; ++i) {
            if (i > 0)
                printer << ", ";
            printer << "(" << EventSet{alphabets_[i]} << ", ";
            if (!printer.exhausted())
                process.argument(i)->pretty_print(printer);
            printer << ")";
        }
        printer << "} @ [a] p";
        return;
    }
    if (k >= 2 && printer.abbreviated()) {
        PrettyPrinter::nary_operator(printer, "SKIP", process);
        return;
    }
    // Only one argument, or two in unabbreviated form, can reach this point. A single argument is
    // shown with SKIP on its right, whose alphabet is just termination.
    printer << PrettyPrinter::maybe_bracket(process, *process.argument(0), PrettyPrinter::Left);
    if (printer.abbreviated()) {
        printer << " [\u2026||\u2026] SKIP";
        return;
    }
    if (k == 1) {
        printer << " [" << EventSet{alphabets_[0]} << " || {\u2713}] SKIP";
        return;
    }
    printer << " [" << EventSet{alphabets_[0]} << " || " << EventSet{alphabets_[1]} << "] "
            << PrettyPrinter::maybe_bracket(process, *process.argument(1), PrettyPrinter::Right);
}

} // namespace Corvane::ProcessCompiler::CSP
