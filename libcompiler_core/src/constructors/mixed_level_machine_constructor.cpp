/*
 * Builds an explicit machine for the part of a process outside its leaves, then wraps it with the
 * leaves' machines. While exploring, add_transition replaces each event that enters a leaf by a
 * copy and notes the original event and the leaf's format number. The wrapper turns those notes
 * into rules, so exploration must be finished first.
 */
#include "constructors/mixed_level_machine_constructor.h"

#include "compiler/compiler.h"
#include "pretty_printer/session_printing.h"
#include "processes/high_level_transitions.h"
#include "runtime/task.h"

namespace Corvane::ProcessCompiler {

MixedLevelMachineConstructor::MixedLevelMachineConstructor(Compiler const& compiler, unsigned int id,
                                                           ProcessPtr const& process,
                                                           std::unique_ptr<LeafTable>& leaves)
    : LowLevelMachineConstructor(compiler, id, process, false, true, *leaves), leaves_(std::move(leaves))
{
    // The base was given false and true as provisional flags; the leaves' constructors now decide
    // them. The base reads the table before leaves_ takes it over, as bases are initialised before
    // members.
    take_flags_from_dependencies();
}

MachinePtr MixedLevelMachineConstructor::internal_construct(Task* task)
{
    construct_low_level_machine(task);
    if (task != nullptr)
        task->set_status_line("Constructing high-level wrapper");
    construct_high_level_wrapper();
    return wrapper_;
}

void MixedLevelMachineConstructor::construct_low_level_machine(Task* task)
{
    create_machine();
    machine_under_construction().set_enumerated_root(state_for_process(root_process(), false));
    // Made directly rather than through state_for_process, so it is not pushed for exploration and
    // gets no outgoing transitions.
    hand_over_state_ = machine_under_construction().create_node();
    // The test runs before a tau is followed, so a leaf whose one move is a tau is still met as a
    // leaf.
    auto const is_leaf = [this](ProcessPtr const& process) { return leaves_->count(process) != 0; };
    explore(task, [&](unsigned int source, unsigned int event, ProcessPtr const& successor) {
        auto const [target, memoise] = follow_tau_chain(successor, is_leaf);
        add_transition(source, event, target, memoise);
    });
    explicit_machine_ = finish_exploration();
}

void MixedLevelMachineConstructor::add_transition(unsigned int source, unsigned int event, ProcessPtr const& target,
                                                  bool memoise)
{
    auto const leaf = leaves_->find(target);
    if (leaf == leaves_->end()) {
        machine_under_construction().add_transition(source, event, state_for_process(target, memoise));
        return;
    }
    MachineConstructor const* const constructor = leaf->second.get();
    // The copy keeps a choice apart: if a state offers a both to an explicit process and to a
    // leaf, the first keeps a and stays in format 0, while the second uses the copy and changes
    // format.
    unsigned int const copy = session().clone_event(event);
    machine_under_construction().add_transition(source, copy, hand_over_state_);
    // Leaves sharing a constructor share a format, as emplace adds nothing for a known key.
    // Numbers start at 1 because 0 is the explicit machine's.
    auto const [numbered, added] = format_numbers_.emplace(constructor, next_format_);
    if (added) {
        ++next_format_;
        leaves_by_format_.push_back(constructor);
    }
    copied_events_[copy] = CopiedEvent{constructor, numbered->second, event};
}

void MixedLevelMachineConstructor::construct_high_level_wrapper()
{
    std::vector<MachinePtr> components{explicit_machine_};
    auto formats = std::make_unique<std::deque<HighLevelMachine::UnCompiledFormat>>(leaves_by_format_.size() + 1);
    HighLevelMachine::UnCompiledFormat& explicit_format = formats->front();
    explicit_format.components.push_back(0);
    for (unsigned int event : explicit_machine_->alphabet(true)) {
        HighLevelMachine::UnCompiledRule& rule = explicit_format.rules.emplace_back();
        rule.component_events.push_back({0, event});
        auto const copied = copied_events_.find(event);
        rule.event = copied == copied_events_.end() ? event : copied->second.event;
        rule.target_format = copied == copied_events_.end() ? 0 : copied->second.format;
    }
    // Component k and format k belong to the same leaf: two reached leaves give components and
    // formats 0, 1 and 2. Leaves that no transition entered get neither.
    for (unsigned int k = 1; k <= leaves_by_format_.size(); ++k) {
        components.push_back(leaves_by_format_[k - 1]->constructed_machine());
        make_identity_format(*formats, k, components.back()->alphabet(true), k);
    }
    copied_events_.clear();
    explicit_machine_.reset();
    wrapper_ = new HighLevelMachine(components, formats, 0);
    wrapper_->precompile(compiler().canceller());
    // Without this check a construction cancelled during precompile could return normally, and
    // execute would register its wrapper.
    compiler().throw_if_cancelled();
}

SessionPrinter& MixedLevelMachineConstructor::pretty_print(SessionPrinter& printer) const
{
    print_with_leaves(printer, "Mixed-Level Machine ", *leaves_);
    return printer;
}

} // namespace Corvane::ProcessCompiler
