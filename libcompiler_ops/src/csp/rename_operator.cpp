/*
 * Maps each event of one argument to its new names, using a multimap so that one event can have
 * several. Exploration and the rule table both look events up there, and an event without an entry
 * passes through under its own name. The map's iteration order is arbitrary, so hashing and both
 * kinds of printing first put the pairs in a fixed order.
 */
#include "csp/rename_operator.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "csp/conventions.h"
#include "csp/operator_printing.h"
#include "pretty_printer/session_printing.h"

namespace Corvane::ProcessCompiler::CSP {

RenameOperator::RenameOperator(FixedArray<std::pair<unsigned int, unsigned int>> const& pairs) : map_(10)
{
    map_.reserve(pairs.size());
    for (auto const& pair : pairs)
        map_.insert(pair);
    // This has to follow the last insertion, as the value is cached and must cover all the pairs.
    hash_code();
}

std::uint64_t RenameOperator::compute_hash() const
{
    std::vector<std::pair<unsigned int, unsigned int>> pairs(map_.begin(), map_.end());
    // Equal maps may iterate differently: (3, 7), (3, 5) and (3, 5), (3, 7) both become (3, 5),
    // (3, 7) here. Without the sort they could be equal and yet hash differently.
    std::sort(pairs.begin(), pairs.end());
    std::uint64_t hash = sequence_hash_start(pairs.size());
    for (auto const& [from, to] : pairs)
        hash = mix_hash(event_pair_hash(from, to), hash);
    return mix_hash(hash, 3623);
}

bool RenameOperator::operator==(Operator const& other) const
{
    return other.operator_kind() == RenameOperatorKind && static_cast<RenameOperator const&>(other).map_ == map_;
}

std::uint64_t RenameOperator::hash_code() const
{
    return cached_hash([this] { return compute_hash(); });
}

// Turns one step of the argument into one step for each new name. With a mapped to b and c, an a
// step is reported as b and as c, both leading to the same next state under this operator. A pair
// held twice is reported twice.
bool RenameOperator::visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                                       Arguments const& arguments) const
{
    OperatorPtr const op = self();
    return arguments[0]->visit_transitions(source, [&](unsigned int event, ProcessPtr const& next) {
        // Termination is handled before the lookup, so the map has no say in it here, and the
        // argument's own successor is replaced by STOP.
        if (event == TICK)
            return visitor(TICK, STOP);
        auto const [begin, end] = map_.equal_range(event);
        if (begin == end)
            return visitor(event, new OperatorProcess(op, next));
        for (auto image = begin; image != end; ++image)
            if (!visitor(image->second, new OperatorProcess(op, next)))
                return false;
        return true;
    });
}

std::unique_ptr<Process::Formats> RenameOperator::high_level_formats(std::vector<BitSet> const& alphabets) const
{
    auto formats = std::make_unique<Process::Formats>(1);
    HighLevelMachine::UnCompiledFormat& only = (*formats)[0];
    only.components.push_back(0);
    // The component performs the old event while the machine shows the new one; swapping the two
    // would rename backwards.
    auto const add_rule = [&](unsigned int event, unsigned int seen_as) {
        HighLevelMachine::UnCompiledRule& rule = only.rules.emplace_back();
        rule.event = seen_as;
        rule.component_events.push_back({0, event});
    };
    for (unsigned int event : alphabets[0]) {
        auto const [begin, end] = map_.equal_range(event);
        // For an unmapped event the range is empty, so the loop below adds nothing and this is its
        // only rule.
        if (begin == end)
            add_rule(event, event);
        for (auto image = begin; image != end; ++image)
            add_rule(event, image->second);
    }
    return formats;
}

SessionPrinter& RenameOperator::pretty_print(SessionPrinter& printer) const
{
    using PrettyPrinter::detail::Event;
    if (printer.abbreviated())
        return printer << "[[\u2026]]";
    printer << "[[";
    bool first = true;
    for (auto const& [from, to] : PrettyPrinter::pairs_in_value_order(printer.state(), {map_.begin(), map_.end()})) {
        printer << (first ? "" : ", ") << Event{from} << " <- " << Event{to};
        first = false;
    }
    return printer << "]]";
}

void RenameOperator::pretty_print_description(SessionPrinter& printer) const
{
    // Each line is first printed to a string of its own, because the order wanted is that of the
    // finished texts, not of the event numbers.
    std::vector<std::string> lines;
    for (auto const& [from, to] : map_) {
        std::ostringstream text;
        {
            // The inner block destroys this printer before the text is read, so anything it writes
            // on destruction is included.
            SessionPrinter line(text, printer.state(), true, printer.abbreviated(), printer.width());
            line << PrettyPrinter::detail::Event{from} << " -> " << PrettyPrinter::detail::Event{to};
        }
        lines.push_back(text.str());
    }
    std::sort(lines.begin(), lines.end());
    printer << "Rename with event map:" << PrettyPrinter::new_line;
    printer.indent();
    for (std::string const& line : lines)
        printer << line << PrettyPrinter::new_line;
    printer.outdent();
}

void RenameOperator::pretty_print_operator_process(SessionPrinter& printer, OperatorProcess const& process) const
{
    print_postfix(printer, process);
}

} // namespace Corvane::ProcessCompiler::CSP
