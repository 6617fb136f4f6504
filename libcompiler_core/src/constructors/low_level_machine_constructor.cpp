/*
 * Builds an explicit machine by depth-first search. internal_construct makes the empty machine and
 * the root's state; explore then hands over each transition, whose target is sought past single
 * tau moves. Asking state_for_process for that target is what pushes new work onto the stack. The
 * machine pointer, state table and stack are shared between these calls, so create_machine comes
 * first and finish_exploration last.
 */
#include "constructors/low_level_machine_constructor.h"

#include <boost/format.hpp>

#include "compiler/compiler.h"
#include "lts/events.h"
#include "pretty_printer/session_printing.h"
#include "processes/named_process.h"
#include "runtime/task.h"

namespace Corvane::ProcessCompiler {

LowLevelMachineConstructor::LowLevelMachineConstructor(Compiler const& compiler, unsigned int id,
                                                       ProcessPtr const& process, bool model_dependent,
                                                       bool prioritise_safe, LeafTable const& dependencies)
    : MachineConstructor(compiler, id, process, model_dependent, prioritise_safe, dependencies)
{
    node_names() = std::make_unique<Session::NodeNames>();
    // dense_hash_map needs its empty key before the first insertion. Null is reserved for that, so
    // a null process can't be recorded as a state.
    states_.set_empty_key(nullptr);
}

void LowLevelMachineConstructor::create_machine()
{
    mutable_machine_ = new MutableEnumeratedMachine();
    machine_ = mutable_machine_;
}

unsigned int LowLevelMachineConstructor::state_for_process(ProcessPtr const& process, bool memoise)
{
    auto const found = states_.find(process);
    if (found != states_.end())
        return found->second;
    unsigned int const state = mutable_machine_->create_node();
    // Without memoisation, an equal process reached again gets a second state, explored
    // separately. Each state is pushed once, when it is made, so a state found in the table needs
    // no new push.
    bool const memoised = memoise || process->needs_memoisation();
    if (memoised)
        states_.insert({process, state});
    stack_.emplace_back(process, state);
    if (process->kind() == NamedProcessKind) {
        unsigned int const name = static_cast<NamedProcess const&>(*process).name();
        (*node_names())[state] = name;
        // Reaching the definition directly reuses the name's state.
        if (memoised)
            states_[compiler().process_for_name(name)] = state;
    }
    return state;
}

ProcessPtr LowLevelMachineConstructor::unique_tau_successor(Process const& process) const
{
    ProcessPtr successor;
    bool first = true;
    // A lone tau leaves its target in successor. Any second transition, even another tau, resets
    // it, and a process without transitions leaves it null.
    process.visit_transitions(compiler(), [&](unsigned int event, ProcessPtr const& next) {
        if (first && event == Corvane::TAU) {
            successor = next;
            first = false;
            return true;
        }
        successor.reset();
        return false;
    });
    return successor;
}

void LowLevelMachineConstructor::set_exploration_status(Task* task, unsigned long states, std::size_t transitions)
{
    if (task != nullptr)
        task->set_status_line(boost::format("Constructed %1% states with %2% transitions") % states % transitions);
}

void LowLevelMachineConstructor::collect_successors(Process const& process)
{
    // The transitions are collected before any successor is explored: a
    // machine process holds its shared accessor's lock while it reports them,
    // and its successors share that accessor.
    successors_.clear();
    process.visit_transitions(compiler(), [this](unsigned int event, ProcessPtr const& successor) {
        successors_.emplace_back(event, successor);
        return true;
    });
}

void LowLevelMachineConstructor::report_progress(Task* task, unsigned long explored) const
{
    set_exploration_status(task, explored, mutable_machine_->transition_count());
    compiler().throw_if_cancelled();
}

MachinePtr LowLevelMachineConstructor::finish_exploration()
{
    mutable_machine_->finalise();
    states_.clear();
    successors_.clear();
    mutable_machine_ = nullptr;
    return std::move(machine_);
}

MachinePtr LowLevelMachineConstructor::internal_construct(Task* task)
{
    create_machine();
    // No chain is followed from the root: it keeps its own state even when its one move is a tau.
    mutable_machine_->set_enumerated_root(state_for_process(root_process(), false));
    explore(task, [this](unsigned int source, unsigned int event, ProcessPtr const& successor) {
        // If the successor P moves by tau to Q and Q by tau to R, which then offers b, the event
        // leads straight to R's state. R is memoised if P, Q or R needs it.
        auto const [target, memoise] = follow_tau_chain(successor, [](ProcessPtr const&) { return false; });
        mutable_machine_->add_transition(source, event, state_for_process(target, memoise));
    });
    // The counts are read before finish_exploration clears the pointer they come from.
    set_exploration_status(task, mutable_machine_->state_count(), mutable_machine_->transition_count());
    return finish_exploration();
}

SessionPrinter& LowLevelMachineConstructor::pretty_print(SessionPrinter& printer) const
{
    print_heading(printer, "Low-Level Machine ");
    print_root_process(printer);
    print_flags(printer);
    printer.outdent();
    return printer;
}

} // namespace Corvane::ProcessCompiler
