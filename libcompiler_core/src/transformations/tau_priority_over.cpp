/*
 * Puts processes under a prioritise compression made from two event-set expressions. The first
 * transformation, of whichever side, evaluates both sets and builds the compression; later ones
 * reuse it, so specification and implementation share one object. The expressions are dropped once
 * it exists, and printing then reads the second set from the compression instead.
 */
#include "transformations/tau_priority_over.h"

#include <vector>

#include "compressions/prioritise.h"
#include "pretty_printer/session_printing.h"
#include "processes/compressed_process.h"
#include "processes/event_set.h"
#include "sessions/session.h"

namespace Corvane::ProcessCompiler {

TauPriorityOver::TauPriorityOver(Session& session, std::unique_ptr<EventSetExpression>& first,
                                 std::unique_ptr<EventSetExpression>& second)
    : ProcessTransformation(session), first_(std::move(first)), second_(std::move(second))
{}

ProcessPtr TauPriorityOver::transform_implementation(ProcessPtr const& process, Task*, Canceller*)
{
    if (!compression_)
        build_compression();
    return new CompressedProcess(compression_, process);
}

ProcessPtr TauPriorityOver::transform_specification(ProcessPtr const& process, Task* task, Canceller* canceller)
{
    return transform_implementation(process, task, canceller);
}

void TauPriorityOver::build_compression()
{
    std::vector<BitSet> sets;
    sets.push_back(session().compile_event_set(*first_->evaluate_to_set(session(), nullptr)));
    sets.push_back(session().compile_event_set(*second_->evaluate_to_set(session(), nullptr)));
    compression_ = new Prioritise(sets);
    // Released only after compression_ is set: pretty_print relies on having either the
    // compression or the second expression.
    second_.reset();
    first_.reset();
}

SessionPrinter& TauPriorityOver::pretty_print(SessionPrinter& printer) const
{
    printer << ":[tau priority over]: ";
    if (compression_) {
        // Index 1 is the second set because build_compression pushes it after the first. The cast
        // holds since compression_ is only ever assigned a Prioritise.
        BitSet const& second = static_cast<Prioritise const&>(*compression_).event_sets()[1];
        return printer << PrettyPrinter::detail::EventSet{second};
    }
    return printer << second_->evaluate_to_string(session(), nullptr);
}

} // namespace Corvane::ProcessCompiler
