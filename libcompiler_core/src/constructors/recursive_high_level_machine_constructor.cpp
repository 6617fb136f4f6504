/*
 * Turns a recursive process into a table of numbered formats by working through a stack. The
 * constructor numbers the leaves; internal_construct gathers their built machines and alphabets,
 * asks for the root's format and then fills formats until the stack is empty. Filling one asks for
 * the format of each rule's target, which may number a new process and push it, so the work ends
 * once no rule leads to a process without a number. Components, alphabets and rule entries share
 * one leaf index, so the leaf table and the dependencies must keep the same order.
 */
#include "constructors/recursive_high_level_machine_constructor.h"

#include <algorithm>

#include <boost/format.hpp>

#include "compiler/compiler.h"
#include "processes/high_level_transitions.h"
#include "processes/named_process.h"
#include "runtime/fatal_error.h"
#include "runtime/task.h"

namespace Corvane::ProcessCompiler {

namespace {

void set_status(Task* task, unsigned long formats)
{
    // Construction may run without a task; then nothing is formatted or reported.
    if (task != nullptr)
        task->set_status_line(boost::format("Constructed %1% formats") % formats);
}

} // namespace

// The base is initialised before leaves_, so *leaves is still valid when the base reads it; the
// move afterwards leaves the caller's pointer null.
RecursiveHighLevelMachineConstructor::RecursiveHighLevelMachineConstructor(Compiler const& compiler, unsigned int id,
                                                                           ProcessPtr const& process,
                                                                           std::unique_ptr<LeafTable>& leaves)
    : MachineConstructor(compiler, id, process, false, true, *leaves), leaves_(std::move(leaves))
{
    take_flags_from_dependencies();
    // The dependencies were taken in the table's order too, so leaf k is the k-th dependency.
    for (auto const& entry : *leaves_)
        leaf_indices_.emplace(entry.first, static_cast<unsigned int>(leaf_indices_.size()));
    leaf_alphabets_.resize(leaves_->size());
}

HighLevelMachinePtr RecursiveHighLevelMachineConstructor::create_high_level_machine(
    ProcessPtr const&, std::vector<MachinePtr> const& components,
    std::unique_ptr<std::deque<HighLevelMachine::UnCompiledFormat>>& formats, unsigned int root_format) const
{
    // The root process goes unused here, but an override receives it too.
    return new HighLevelMachine(components, formats, root_format);
}

MachinePtr RecursiveHighLevelMachineConstructor::internal_construct(Task* task)
{
    std::vector<MachinePtr> components;
    components.reserve(constructor_dependencies().size());
    // The alphabets are cleared at the end of a construction, so the size is set again here.
    leaf_alphabets_.resize(constructor_dependencies().size());
    for (MachineConstructorPtr const& leaf : constructor_dependencies()) {
        components.push_back(leaf->constructed_machine());
        // The machine was just appended, so its index is the size less one: the third leaf lands
        // at 2.
        leaf_alphabets_[components.size() - 1] = components.back()->alphabet(true);
    }
    formats_ = std::make_unique<std::deque<HighLevelMachine::UnCompiledFormat>>();
    // The format table is new and empty, so the root gets number 0, the root format passed to the
    // machine below. A root that is itself a leaf pushes nothing, and the loop is skipped.
    format_for_process(root_process());
    unsigned long filled = 0;
    while (!format_stack_.empty()) {
        // The entry is moved into a local pair before the pop destroys it. That pair also keeps
        // the process alive while fill_format uses it and pushes further entries.
        auto const [process, format] = std::move(format_stack_.back());
        format_stack_.pop_back();
        fill_format(operator_process(process), format);
        // Progress shows at 0, 10, 20 and so on, and the call after the loop gives the exact
        // total, such as 23. Identity formats of leaves are not counted, as they never enter the
        // stack.
        if (filled % 10 == 0)
            set_status(task, filled);
        compiler().throw_if_cancelled();
        ++filled;
    }
    set_status(task, filled);
    HighLevelMachinePtr const machine = create_high_level_machine(root_process(), components, formats_, 0);
    machine->precompile(compiler().canceller());
    format_numbers_.clear();
    leaf_alphabets_.clear();
    compiler().throw_if_cancelled();
    return machine;
}

void RecursiveHighLevelMachineConstructor::fill_format(CompilableProcess const& process, unsigned int format)
{
    // One alphabet per argument, with those of arguments that are off left empty, so positions
    // still match the argument numbers.
    std::vector<BitSet> alphabets(process.argument_count());
    // The leaves of the arguments that are on at the start, in argument order.
    std::vector<unsigned int> on_leaves;
    for (unsigned int j = 0; j < process.argument_count(); ++j) {
        if (!process.process_state(j))
            continue;
        unsigned int const leaf = on_argument_leaf(process, j);
        on_leaves.push_back(leaf);
        alphabets[j] = leaf_alphabets_[leaf];
    }
    // The format gets a sorted copy, while on_leaves keeps argument order because events are
    // paired with it by position. If arguments 0 and 2 are on with leaves 4 and 1, the format
    // lists 1, 4, but the first event still belongs to leaf 4 and the second to leaf 1.
    std::vector<std::uint32_t>& switched_on = (*formats_)[format].components;
    switched_on.assign(on_leaves.begin(), on_leaves.end());
    std::sort(switched_on.begin(), switched_on.end());
    process.visit_high_level_transitions(alphabets, [&](std::vector<unsigned int> const& component_events,
                                                        unsigned int event, ProcessPtr const& target, bool reset) {
        unsigned int const target_format = format_for_process(target);
        // Formats are only ever appended, so the format being filled stays where it is.
        HighLevelMachine::UnCompiledRule& rule = (*formats_)[format].rules.emplace_back();
        rule.event = event;
        rule.target_format = target_format;
        if (reset)
            compute_resets(target, rule.reset_components);
        for (std::size_t i = 0; i < on_leaves.size() && i < component_events.size(); ++i)
            rule.component_events.push_back({on_leaves[i], component_events[i]});
    });
}

unsigned int RecursiveHighLevelMachineConstructor::format_for_process(ProcessPtr const& process)
{
    if (auto const found = format_numbers_.find(process); found != format_numbers_.end())
        return found->second;
    // The number is the index of the entry appended below, and it is recorded before the format is
    // filled. If process 0 has a rule to a new process, that one becomes 1, and its rule back
    // finds 0 instead of starting again.
    auto const format = static_cast<unsigned int>(formats_->size());
    format_numbers_.emplace(process, format);
    formats_->emplace_back();
    // Reaching a leaf hands control to its machine alone.
    if (long const leaf = leaf_index(process); leaf >= 0)
        make_identity_format(*formats_, format, leaf_alphabets_[leaf], static_cast<unsigned int>(leaf));
    else
        push_onto_stack(process, format);
    return format;
}

void RecursiveHighLevelMachineConstructor::push_onto_stack(ProcessPtr const& process, unsigned int format)
{
    // Names are followed until an operator is reached, while the format number stays the one given
    // to the name, so rules that target the name lead to the filled format.
    if (process->kind() == NamedProcessKind)
        push_onto_stack(compiler().process_for_name(static_cast<NamedProcess const&>(*process).name()), format);
    else
        format_stack_.emplace_back(process, format);
}

void RecursiveHighLevelMachineConstructor::compute_resets(ProcessPtr const& process,
                                                          std::vector<std::uint32_t>& resets) const
{
    // A leaf, named or not, restarts its own machine.
    if (long const leaf = leaf_index(process); leaf >= 0) {
        resets.push_back(static_cast<std::uint32_t>(leaf));
        return;
    }
    if (process->kind() == NamedProcessKind) {
        compute_resets(compiler().process_for_name(static_cast<NamedProcess const&>(*process).name()), resets);
        return;
    }
    // Arguments that are off are left out. With arguments 0 and 2 on at leaves 5 and 3, the list
    // gains 5, 3, in argument order and unsorted.
    CompilableProcess const& target = operator_process(process);
    for (unsigned int i = 0; i < target.argument_count(); ++i)
        if (target.process_state(i))
            resets.push_back(on_argument_leaf(target, i));
}

long RecursiveHighLevelMachineConstructor::leaf_index(ProcessPtr const& process) const
{
    // Index 0 is a valid leaf, so a miss is reported as -1 and callers test the sign.
    auto const found = leaf_indices_.find(process);
    return found == leaf_indices_.end() ? -1 : static_cast<long>(found->second);
}

unsigned int RecursiveHighLevelMachineConstructor::on_argument_leaf(CompilableProcess const& process,
                                                                    unsigned int argument) const
{
    long const leaf = leaf_index(process.argument(argument));
    if (leaf < 0)
        panic("The recursive high-level machine of " + root_process()->to_string(&session(), true) +
              " has no leaf for " + process.argument(argument)->to_string(&session(), false) +
              ", which is on at the start of " + process.to_string(&session(), true) + ".");
    return static_cast<unsigned int>(leaf);
}

CompilableProcess const& RecursiveHighLevelMachineConstructor::operator_process(ProcessPtr const& process) const
{
    // The reference returned points into the process, so the caller must keep its pointer for as
    // long as the reference is used.
    auto const* compilable = dynamic_cast<CompilableProcess const*>(process.get());
    if (compilable == nullptr)
        panic("The recursive high-level machine of " + root_process()->to_string(&session(), true) + " reached " +
              process->to_string(&session(), false) + ", which is neither a leaf nor an operator.");
    return *compilable;
}

SessionPrinter& RecursiveHighLevelMachineConstructor::pretty_print(SessionPrinter& printer) const
{
    print_with_leaves(printer, "Recursive High-Level Machine ", *leaves_);
    return printer;
}

} // namespace Corvane::ProcessCompiler
