/*
 * Restricts a process's transitions by event priority, either while the process is explored or
 * through an engine operator factory. One object holds either a list of sets or a list of pairs,
 * and an empty sets_ marks the pair form; create_operator, visit_transitions and print_parameters
 * all branch on that. Both visiting methods work in two passes: transitions that no priority can
 * withhold go to the visitor at once, while the rest wait until the whole offer of the process is
 * known. Each successor is wrapped in the same compression, so the priorities hold at later steps
 * too.
 */
#include "compressions/prioritise.h"

#include "compressions/engine_operator_factories.h"
#include "lts/events.h"
#include "processes/compressed_process.h"
#include "processes/event_set.h"
#include "processes/mix_hash.h"
#include "runtime/fatal_error.h"
#include "sessions/session.h"

namespace Corvane::ProcessCompiler {

Prioritise::Prioritise(std::vector<BitSet> const& sets) : sets_(sets)
{
    // An empty list would read as the pair form everywhere else, and the next line needs a first
    // set to insert tau into.
    CORVANE_ASSERT(!sets_.empty());
    // Done on the copy before it is ever compared or hashed, so lists that differ only in whether
    // the first set names tau give equal compressions.
    sets_.front().insert(TAU);
}

Prioritise::Prioritise(std::vector<EventPair> const& pairs) : pairs_(pairs)
{}

bool Prioritise::operator==(Compression const& other) const
{
    // Comparing kinds first is what makes the static_cast below valid.
    if (other.kind() != PrioritiseKind)
        return false;
    auto const& prioritise = static_cast<Prioritise const&>(other);
    return prioritise.sets_ == sets_ && prioritise.pairs_ == pairs_;
}

std::uint64_t Prioritise::hash_code() const
{
    std::uint64_t h = 811;
    for (BitSet const& set : sets_) {
        std::uint64_t w = 0;
        // Words are folded with xor, so zero words do not count: {5, 0} and {5} both give 5. Sets
        // with different members can share a value too, and operator== then tells them apart.
        for (unsigned int i = 0; i < set.word_count(); ++i)
            w ^= set.words()[i];
        h = mix_hash(w, h);
    }
    for (EventPair const& pair : pairs_)
        h = mix_hash(mix_hash(pair.second, pair.first), h);
    return h;
}

std::unique_ptr<Corvane::Operator::Factory> Prioritise::create_operator() const
{
    if (sets_.empty())
        return new_prioritise_operator_factory(pairs_);
    return new_prioritise_operator_factory(sets_);
}

bool Prioritise::visit_transitions(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                                   ProcessPtr const& process) const
{
    return sets_.empty() ? visit_pair_form(source, visitor, process) : visit_set_form(source, visitor, process);
}

bool Prioritise::visit_set_form(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                                ProcessPtr const& process) const
{
    CompressionPtr const self(const_cast<Prioritise*>(this));
    auto const offer = [&](unsigned int event, ProcessPtr const& successor) {
        return visitor(event, ProcessPtr(new CompressedProcess(self, successor)));
    };
    // best is the lowest index of a set with an offered event; sets_.size() means none has been
    // seen.
    std::size_t best = sets_.size();
    std::vector<std::pair<unsigned int, ProcessPtr>> set_aside;
    bool const finished = process->visit_transitions(source, [&](unsigned int event, ProcessPtr const& successor) {
        // The search stops at the first set holding the event, so an event in several sets ranks
        // by the earliest. An event in no set neither withholds nor is withheld.
        for (std::size_t i = 0; i < sets_.size(); ++i) {
            if (sets_[i].member(event)) {
                best = std::min(best, i);
                set_aside.emplace_back(event, successor);
                return true;
            }
        }
        return offer(event, successor);
    });
    if (!finished)
        return false;
    if (best == sets_.size())
        return true;
    // With sets {tau, a}, {b}, {c} and offers c, b, d, the first pass hands on d and ends with
    // best = 1; here b is offered and c dropped.
    for (auto const& [event, successor] : set_aside)
        if (sets_[best].member(event) && !offer(event, successor))
            return false;
    return true;
}

bool Prioritise::visit_pair_form(NamedProcessSource const& source, Process::TransitionVisitor const& visitor,
                                 ProcessPtr const& process) const
{
    CompressionPtr const self(const_cast<Prioritise*>(this));
    auto const offer = [&](unsigned int event, ProcessPtr const& successor) {
        return visitor(event, ProcessPtr(new CompressedProcess(self, successor)));
    };
    BitSet initials;
    std::vector<std::pair<unsigned int, ProcessPtr>> set_aside;
    bool const finished = process->visit_transitions(source, [&](unsigned int event, ProcessPtr const& successor) {
        // Recorded before the pair check, so an event that is itself withheld still withholds
        // others: with pairs (a, b) and (b, c) and offers a, b, c, only a gets through.
        initials.insert(event);
        for (EventPair const& pair : pairs_) {
            if (pair.second == event) {
                set_aside.emplace_back(event, successor);
                return true;
            }
        }
        return offer(event, successor);
    });
    if (!finished)
        return false;
    // This must wait for the first pass to end, because the higher event of a pair may be visited
    // after the lower one.
    for (auto const& [event, successor] : set_aside) {
        bool withheld = false;
        for (EventPair const& pair : pairs_)
            withheld = withheld || (pair.second == event && initials.member(pair.first));
        if (!withheld && !offer(event, successor))
            return false;
    }
    return true;
}

void Prioritise::print_parameters(SessionPrinter& printer) const
{
    Session const& session = *printer.state();
    if (!sets_.empty()) {
        printer << "<";
        for (std::size_t i = 0; i < sets_.size(); ++i) {
            if (i > 0)
                printer << ", " << PrettyPrinter::break_point;
            if (!printer.exhausted())
                session.uncompile_event_set(sets_[i])->pretty_print(printer);
        }
        // The closing bracket matches the "prioritise(" that the callers write before the
        // parameters.
        printer << ">)";
        return;
    }
    printer << "{";
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
        if (i > 0)
            printer << PrettyPrinter::break_point << ", ";
        printer << "(";
        session.uncompile_event(pairs_[i].first)->pretty_print(printer);
        printer << ", ";
        session.uncompile_event(pairs_[i].second)->pretty_print(printer);
        printer << ")";
    }
    printer << "})";
}

SessionPrinter& Prioritise::pretty_print(SessionPrinter& printer) const
{
    printer << "prioritise(";
    print_parameters(printer);
    return printer;
}

void Prioritise::pretty_print_process(SessionPrinter& printer, ProcessPtr const& process) const
{
    pretty_print_process_with_parameters(printer, "prioritise(", process, [&] { print_parameters(printer); });
}

} // namespace Corvane::ProcessCompiler
