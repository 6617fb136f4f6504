/*
 * Lets a user explore a machine's state graph one state at a time. A prober stands for one node of
 * one machine and lists its outgoing transitions on first request, pairing the printed event with
 * a prober for the successor. new_probeable chooses the kind of each successor, so a walk can pass
 * from machine states to process expressions. The list is kept after it has been computed in full,
 * and the prober owns the successors in it.
 */
#include "gui/probe/machine_prober.h"

#include "core/pretty_print.h"
#include "expressions/process_expression.h"
#include "gui/divisible_node.h"
#include "gui/probe/process_prober.h"
#include "lts/machine.h"
#include "lts/machine_accessor.h"
#include "lts/node.h"
#include "sessions/session.h"

namespace Corvane::GUI {

// The node is cloned, so the caller's node may change or go away afterwards.
MachineProber::MachineProber(std::shared_ptr<ProcessCompiler::Session> const& session,
                             boost::intrusive_ptr<Machine> const& machine, Node const& node)
    : session_(session), machine_(machine), node_(node.clone())
{}

MachineProber::~MachineProber()
{
    clear_transitions();
}

std::unique_ptr<Probeable> MachineProber::new_probeable(std::shared_ptr<ProcessCompiler::Session> const& session,
                                                        boost::intrusive_ptr<Machine> const& machine, Node const& node,
                                                        Canceller* canceller)
{
    // If the session can give a process for the node, that is probed; otherwise the bare machine
    // state is.
    std::unique_ptr<ProcessCompiler::ProcessExpression> expression = session->process_for_node(machine, node);
    if (expression)
        return std::make_unique<ProcessProber>(session, *expression, canceller);
    return std::make_unique<MachineProber>(session, machine, node);
}

bool MachineProber::operator==(Probeable const& other) const
{
    auto const* prober = dynamic_cast<MachineProber const*>(&other);
    // Machines are compared by address and nodes by value, so clones of one node in the same
    // machine are equal.
    return prober != nullptr && prober->machine_.get() == machine_.get() && *prober->node_ == *node_;
}

// Built from the same two parts that equality compares: the machine's address and the node.
std::size_t MachineProber::hash_code() const
{
    // Unsigned arithmetic wraps.
    return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(machine_.get())) *
           static_cast<std::size_t>(node_->hash_code());
}

QString MachineProber::description() const
{
    unsigned int const name = session_->name_for_node(machine_, *node_);
    if (name == 0)
        return QStringLiteral("Unnamed State");
    return qpretty_print<SessionState>(PrettyPrinter::detail::ProcessName{name}, session_.get(), false, false, -1);
}

std::unique_ptr<DivisibleNode> MachineProber::divisible_node() const
{
    return std::make_unique<DivisibleMachineNode>(session_, machine_, *node_);
}

MachineProber::Transitions const& MachineProber::transitions()
{
    // A flag is used and not a test for an empty list, because a state without transitions has a
    // valid empty result.
    if (!computed_)
        compute_transitions();
    return transitions_;
}

void MachineProber::compute_transitions()
{
    clear_transitions();
    std::unique_ptr<MachineAccessor> const accessor = machine_->new_accessor(Machine::transitions_property);
    // The accessor has to be placed on the node before the loop can read its transitions.
    accessor->setup_for_node(*node_);
    try {
        for (; accessor->has_current_after(); accessor->advance_after()) {
            // The successor first: making it may be cancelled.
            std::unique_ptr<Probeable> successor =
                new_probeable(session_, machine_, accessor->current_after(), canceller_);
            QString const event = qpretty_print<SessionState>(
                PrettyPrinter::detail::Event{accessor->current_after_event()}, session_.get(), false, false, -1);
            // Until release the unique pointer owns the successor, so an exception while printing
            // the event frees it. From here the list's owner must delete it.
            transitions_.append({event, successor.release()});
        }
    } catch (...) {
        // An interrupted computation keeps nothing, so the next one gives the whole list.
        clear_transitions();
        throw;
    }
    // Reached only when the loop has ended normally; after an exception the flag stays false and
    // the next call to transitions starts again.
    computed_ = true;
}

void MachineProber::clear_transitions()
{
    // The list holds plain pointers, so they are deleted by hand, and the list is emptied so that
    // a second call finds nothing to delete.
    for (auto const& transition : transitions_)
        delete transition.second;
    transitions_.clear();
}

} // namespace Corvane::GUI
