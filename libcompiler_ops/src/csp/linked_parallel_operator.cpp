/*
 * Runs two arguments side by side and joins chosen pairs of their events. The constructor turns
 * the links into an ordered list of pairs plus one set of left ends and one of right ends: the
 * sets tell whether an event may occur alone, the list tells which events combine. Step-by-step
 * exploration and the rule table both draw on these three fields, so the fields must agree.
 * Equality and hash use the list alone, since the sets follow from it.
 */
#include "csp/linked_parallel_operator.h"

#include "csp/conventions.h"
#include "csp/operator_printing.h"
#include "csp/synchronisation.h"
#include "lts/events.h"
#include "pretty_printer/session_printing.h"

namespace Corvane::ProcessCompiler::CSP {

namespace {

// The bounds of the run of pairs with the event in a sorted list; empty when there is none.
std::pair<unsigned int, unsigned int> run_of(std::vector<std::pair<unsigned int, ProcessPtr>> const& list,
                                             unsigned int event)
{
    // In a list with events 3, 5, 5, 9, looking for 5 gives {1, 3}, while looking for 4 runs off
    // the end and gives {4, 4}. Equal events must be adjacent, or the second loop would stop
    // before the later ones.
    unsigned int start = 0;
    while (start < list.size() && list[start].first != event)
        ++start;
    unsigned int end = start;
    while (end < list.size() && list[end].first == event)
        ++end;
    return {start, end};
}

} // namespace

LinkedParallelOperator::LinkedParallelOperator(Links const& links) : links_(links.size() + 1)
{
    for (unsigned long i = 0; i < links.size(); ++i)
        links_[i] = links[i];
    // This pair puts TICK in both sets below, so neither side can tick alone. The links() accessor
    // returns it too, so a list taken from there and passed in again would hold it twice.
    links_[links.size()] = {TICK, TICK};
    for (auto const& [left, right] : links_) {
        left_events_.insert(left);
        right_events_.insert(right);
    }
}

bool LinkedParallelOperator::operator==(Operator const& other) const
{
    if (other.operator_kind() != LinkedParallelOperatorKind)
        return false;
    Links const& theirs = static_cast<LinkedParallelOperator const&>(other).links_;
    if (theirs.size() != links_.size())
        return false;
    // Pairs are compared by position, so the same links in another order make a different
    // operator.
    for (unsigned long i = 0; i < links_.size(); ++i)
        if (theirs[i] != links_[i])
            return false;
    return true;
}

std::uint64_t LinkedParallelOperator::hash_code() const
{
    return cached_hash([this] {
        // Folding in list order suits the positional equality: equal operators have the same
        // sequence and therefore the same hash.
        std::uint64_t hash = sequence_hash_start(links_.size());
        for (auto const& [left, right] : links_)
            hash = mix_hash(event_pair_hash(left, right), hash);
        return mix_hash(hash, 2677);
    });
}

// Works in two phases. Events that no link mentions go to the visitor at once, with one argument
// moved on, while linked events are collected in a list for each side. Afterwards each link
// combines the matching entries of the two lists. A false from the visitor ends the whole visit in
// either phase.
bool LinkedParallelOperator::visit_transitions(NamedProcessSource const& source,
                                               Process::TransitionVisitor const& visitor,
                                               Arguments const& arguments) const
{
    OperatorPtr const op = self();
    SyncVectors lists(2);
    BitSet const* const linked[] = {&left_events_, &right_events_};
    for (unsigned int i = 0; i < 2; ++i) {
        bool const complete = arguments[i]->visit_transitions(source, [&](unsigned int event, ProcessPtr const& next) {
            if (linked[i]->member(event)) {
                lists[i].emplace_back(event, next);
                // The event was only stored, not refused; returning true keeps the argument
                // reporting its remaining events.
                return true;
            }
            return visitor(event, new OperatorProcess(op, arguments, i, next));
        });
        if (!complete)
            return false;
    }
    // The run search below relies on equal events lying together, whatever order the arguments
    // reported them in.
    sort_sync_vectors(lists);
    FixedArray<unsigned int> starts(2);
    FixedArray<unsigned int> ends(2);
    FixedArray<unsigned int> positions(2);
    FixedArray<ProcessPtr> successors(2);
    for (auto const& [left, right] : links_) {
        std::tie(starts[0], ends[0]) = run_of(lists[0], left);
        std::tie(starts[1], ends[1]) = run_of(lists[1], right);
        // A link needs both partners, so an empty run on either side means it can't fire from this
        // state.
        if (starts[0] == ends[0] || starts[1] == ends[1])
            continue;
        unsigned int const event = left == TICK ? TICK : TAU;
        // Every left entry meets every right entry: two a steps and three b steps under the link
        // (a, b) make six combined steps. The lists aren't used up, so an event that appears in
        // several links takes part in each.
        if (!cart_product(arguments, lists, starts, ends, successors, positions, visitor, event, op))
            return false;
    }
    return true;
}

std::unique_ptr<Process::Formats> LinkedParallelOperator::high_level_formats(std::vector<BitSet> const& alphabets) const
{
    auto formats = std::make_unique<Process::Formats>(1);
    HighLevelMachine::UnCompiledFormat& only = (*formats)[0];
    only.components = {0, 1};
    // A rule is made only if both alphabets hold their end of the link; otherwise one side could
    // never supply its event.
    for (auto const& [left, right] : links_)
        if (alphabets[0].member(left) && alphabets[1].member(right)) {
            HighLevelMachine::UnCompiledRule& rule = only.rules.emplace_back();
            rule.event = left == TICK ? TICK : TAU;
            rule.component_events = {{0, left}, {1, right}};
        }
    // The remaining events each get a rule with a single component, so the other argument stays
    // where it is.
    BitSet const* const linked[] = {&left_events_, &right_events_};
    for (unsigned int i = 0; i < 2; ++i)
        for (unsigned int event : alphabets[i])
            if (!linked[i]->member(event)) {
                HighLevelMachine::UnCompiledRule& rule = only.rules.emplace_back();
                rule.event = event;
                rule.component_events.push_back({i, event});
            }
    return formats;
}

SessionPrinter& LinkedParallelOperator::pretty_print(SessionPrinter& printer) const
{
    using PrettyPrinter::detail::Event;
    if (printer.abbreviated())
        return printer << " [\u2026<->\u2026] ";
    printer << " [";
    for (unsigned long i = 0; i < links_.size(); ++i)
        printer << (i > 0 ? ", " : "") << Event{links_[i].first} << " <-> " << Event{links_[i].second};
    return printer << "] ";
}

void LinkedParallelOperator::pretty_print_description(SessionPrinter& printer) const
{
    using PrettyPrinter::detail::Event;
    printer << "Link Parallel synchronising:" << PrettyPrinter::new_line;
    printer.indent();
    for (auto const& [left, right] : links_)
        printer << Event{left} << " <-> " << Event{right} << PrettyPrinter::new_line;
    printer.outdent();
}

void LinkedParallelOperator::pretty_print_operator_process(SessionPrinter& printer,
                                                           OperatorProcess const& process) const
{
    print_binary(printer, process);
}

} // namespace Corvane::ProcessCompiler::CSP
