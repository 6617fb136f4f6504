/*
 * Runs Tarjan's strongly connected component search over process names, with an inner walk through
 * the process tree of each definition. graph_process drives it: visit_next_argument descends or
 * numbers a new name, finish_process leaves a process, and finish_name leaves a definition and
 * passes its low link and properties to the caller. pending_recursion_ carries the recursion mark
 * from a finished process to its parent. A low link settles only when close_component runs, so
 * queries by name belong after the walk. Immediate recursions use a second, separate DFS state,
 * and prioritise is checked last because it needs every recorded call.
 */
#include "graph/process_graph.h"

#include <algorithm>

#include <boost/format.hpp>

#include "compiler/compiler.h"
#include "errors/graphing_errors.h"
#include "options/compiler_options.h"
#include "processes/compressed_process.h"
#include "processes/named_process.h"
#include "runtime/fatal_error.h"
#include "runtime/task.h"
#include "sessions/session.h"

namespace Corvane::ProcessCompiler {

namespace {

bool is_compilable(Process const& process)
{
    // Both ends are included. A process that passes here may be cast to CompilableProcess, so the
    // other helpers rely on this test before their unchecked casts.
    return process.kind() >= 3 && process.kind() <= 99;
}

CompilableProcess& compilable(Process& process)
{
    return static_cast<CompilableProcess&>(process);
}

unsigned int argument_count(Process const& process)
{
    // Every other kind counts as having no arguments, so the walks finish it at once without a
    // special case.
    return is_compilable(process) ? static_cast<CompilableProcess const&>(process).argument_count() : 0;
}

unsigned int name_of(Process const& process)
{
    return static_cast<NamedProcess const&>(process).name();
}

void grow(std::deque<std::uint32_t>& queue, unsigned int index)
{
    // Growth happens at the end only, filling with 0, which means unnumbered: index 5 on three
    // elements gives six, with 3 to 5 zero. Widening before adding one keeps the largest index
    // from wrapping to 0 where size_t is wider.
    if (index >= queue.size())
        queue.resize(std::size_t{index} + 1, 0);
}

std::uint32_t& entry(std::deque<std::uint32_t>& queue, unsigned int index)
{
    // The returned reference survives later growth, because a deque that grows at its end leaves
    // references to its elements valid. A vector would not allow that.
    grow(queue, index);
    return queue[index];
}

// The name stack, bottom to top, each name with its processes from the definition's root inwards.
std::vector<DisallowedRecursionError::Frame> frames(std::deque<ProcessGraph::NameStackState> const& names)
{
    std::vector<DisallowedRecursionError::Frame> result;
    for (ProcessGraph::NameStackState const& name : names) {
        std::vector<ProcessPtr> processes;
        for (ProcessGraph::ProcessStackState const& state : name.processes)
            processes.emplace_back(state.process);
        result.emplace_back(name.name, std::move(processes));
    }
    return result;
}

} // namespace

ProcessGraph::ProcessGraph(Compiler const& compiler) : compiler_(compiler)
{}

bool ProcessGraph::allocate(DFS& dfs, unsigned int name)
{
    // Both queues are grown to cover the name here, so later code may index them directly for a
    // numbered name.
    grow(dfs.low_links, name);
    if (entry(dfs.dfs_numbers, name) != 0)
        return false;
    std::uint32_t const number = dfs.next_dfs_number++;
    dfs.dfs_numbers[name] = number;
    dfs.low_links[name] = number;
    // A stored name takes a number but no stack entry, so it is never walked and a second call to
    // it returns false above.
    if (compiler_.stored_machine_for_name(name)) {
        stored_names_.insert(name);
        return true;
    }
    ProcessPtr const definition = compiler_.process_for_name(name);
    if (!definition)
        panic("The process name " + std::to_string(name) + " has no definition to compile.");
    // Only a raw pointer goes on the stack and the local reference ends with this method, so the
    // compiler must keep the definition alive during the walk.
    dfs.name_stack.push_back(NameStackState{name, {ProcessStackState{definition.get(), 0}}});
    dfs.on_stack.insert(name);
    return true;
}

bool ProcessGraph::allocate_dfs_number(unsigned int name)
{
    if (!allocate(main_, name))
        return false;
    // Being on the stack tells a pushed definition from a stored machine. Stored names stay off
    // the component stack, so calling one again never counts as a recursion. The low-level
    // property is assumed here and withdrawn later when something contradicts it.
    if (main_.on_stack.member(name)) {
        entirely_low_level_names_.insert(name);
        component_stack_.push_back(name);
        on_component_stack_.insert(name);
    }
    return true;
}

bool ProcessGraph::allocate_immediate_recursion_dfs_number(unsigned int name)
{
    return allocate(immediate_, name);
}

RecursionType& ProcessGraph::recursion_type_entry(std::uint32_t index)
{
    if (index >= recursion_types_.size())
        recursion_types_.resize(std::size_t{index} + 1, Guarded);
    return recursion_types_[index];
}

void ProcessGraph::mark_as_recursive(ProcessStackState& state, unsigned int name)
{
    // next_argument has already moved past the argument being visited, so at least one must have
    // been taken and the index checked below is one less.
    CORVANE_ASSERT(state.next_argument > 0 && is_compilable(*state.process));
    CompilableProcess& process = compilable(*state.process);
    if (!process.allows_recursion(state.next_argument - 1))
        throw_disallowed_recursion();
    process.mark_as_recursive();
    // The type is filed under the low link the name has now, which may still drop. close_component
    // gathers such provisional entries when the group is complete.
    RecursionType& type = recursion_type_entry(entry(main_.low_links, name));
    type = combine_recursion_types(type, process.recursion_type());
}

void ProcessGraph::throw_disallowed_recursion()
{
    // The chain is copied out before the stack is cleared, since it is built from the stack's
    // entries.
    std::vector<DisallowedRecursionError::Frame> chain = frames(main_.name_stack);
    main_.name_stack.clear();
    throw DisallowedRecursionError(chain);
}

RecursionType ProcessGraph::name_recursion_type(unsigned int name) const
{
    if (!recursive_names_.member(name))
        return NoRecursion;
    std::uint32_t const index = main_.low_links[name];
    RecursionType const type = index < recursion_types_.size() ? recursion_types_[index] : Guarded;
    // A static recursion counts as such only for a name marked high level; otherwise callers see
    // it as guarded.
    if (type == Static && !high_level_names_.member(name))
        return Guarded;
    return type;
}

bool ProcessGraph::in_same_scc(unsigned int a, unsigned int b) const
{
    if (a == 0 || b == 0 || a >= main_.low_links.size() || b >= main_.low_links.size())
        return false;
    // Members of a closed group share their root's number as low link. With A numbered 1 and B
    // numbered 2 calling each other, both end at 1.
    return main_.low_links[a] == main_.low_links[b];
}

void ProcessGraph::set_status(unsigned long processes, unsigned int recursive_names) const
{
    task_->set_status_line(boost::format("Visited %1% processes and discovered %2% recursive names") % processes %
                           recursive_names);
}

void ProcessGraph::graph_process(ProcessPtr const& process)
{
    AutoFinishingTask task(
        new Task("Graphing " + process->to_string(&compiler_.session(), true), compiler_.task(), false));
    task_ = task.task();
    prioritised_.clear();
    finished_count_ = 0;
    found_.clear();
    // An unnamed process is walked under name 0, which gets no number and joins no group. A name
    // numbered by an earlier call pushes nothing, so the loop below does not run for it.
    if (process->kind() != NamedProcessKind)
        main_.name_stack.push_back(NameStackState{0, {ProcessStackState{process.get(), 0}}});
    else
        allocate_dfs_number(name_of(*process));

    while (!main_.name_stack.empty()) {
        compiler_.throw_if_cancelled();
        NameStackState& top = main_.name_stack.back();
        pending_recursion_ = false;
        bool numbered = false;
        // Stops when the definition is used up or a new name was numbered. In the second case the
        // outer loop fetches the top again: the new definition if one was pushed, or the same one
        // if the callee has a stored machine.
        while (!top.processes.empty() && !numbered) {
            compiler_.throw_if_cancelled();
            ProcessStackState& state = top.processes.back();
            if (pending_recursion_)
                mark_as_recursive(state, top.name);
            if (state.next_argument < argument_count(*state.process))
                numbered = visit_next_argument(top);
            else
                finish_process(top);
        }
        if (!numbered)
            finish_name();
    }
    set_status(finished_count_, found_.size());

    // Starting from the recursive names found by this call is enough, since an immediate recursion
    // is a recursion too.
    if (check_for_immediate_recursions_option.value() == Flag::on) {
        AutoFinishingTask checking(new Task("Checking for immediate recursions", task.task(), true));
        unsigned int const count = found_.size();
        unsigned int checked = 0;
        for (unsigned int name : found_) {
            check_immediate_recursions(name);
            checking.set_progress(static_cast<double>(checked++) / count);
        }
    }
    // The closure must be complete before the checks, which look names up in it instead of walking
    // their definitions.
    propagate_prioritise_unsafety();
    for (ProcessPtr const& prioritised : prioritised_)
        check_prioritiseable(prioritised);
    task_ = nullptr;
}

bool ProcessGraph::visit_next_argument(NameStackState& top)
{
    ProcessStackState& state = top.processes.back();
    ProcessPtr const& argument = compilable(*state.process).argument(state.next_argument++);
    if (argument->kind() != NamedProcessKind) {
        top.processes.push_back(ProcessStackState{argument.get(), 0});
        pending_recursion_ = false;
        return false;
    }
    unsigned int const callee = name_of(*argument);
    if (callee >= callers_.size())
        callers_.resize(std::size_t{callee} + 1);
    // Recorded before numbering, so calls to stored and already numbered names are kept as well. A
    // caller appears once per call, possibly several times.
    callers_[callee].push_back(top.name);
    if (allocate_dfs_number(callee))
        return true;
    numbered_name_called(state, top.name, callee);
    return false;
}

void ProcessGraph::numbered_name_called(ProcessStackState& state, unsigned int caller, unsigned int callee)
{
    // A callee whose group is still open reaches the caller again: a recursion.
    if (on_component_stack_.member(callee)) {
        std::uint32_t& low_link = entry(main_.low_links, caller);
        // The low link is lowered before marking, so that the recursion type is filed under the
        // lowered index.
        low_link = std::min(low_link, main_.low_links[callee]);
        mark_as_recursive(state, caller);
    }
    if (high_level_names_.member(callee))
        high_level_names_.insert(caller);
}

void ProcessGraph::finish_process(NameStackState& top)
{
    Process& process = *top.processes.back().process;
    unsigned int const name = top.name;
    if (process.kind() == CompressedProcessKind) {
        auto const& compressed = static_cast<CompressedProcess const&>(process);
        CompressionPtr const& compression = compressed.compression();
        if (!compression->supports_semantic_model(compiler_.semantic_model()))
            throw UnsupportedSemanticModelForCompressionError(compiler_.semantic_model(), compression, name);
        // The check waits until the walk ends, because the argument may call names whose
        // definitions have not been walked yet.
        if (compression->kind() == Compression::PrioritiseKind)
            prioritised_.push_back(compressed.argument(0));
        if (!compression->is_prioritise_safe())
            prioritise_unsafe_names_.insert(name);
    }
    bool prefers_high_level = false;
    if (is_compilable(process)) {
        CompilableProcess& operation = compilable(process);
        // mark_as_recursive set this flag on the process if a recursion passes through one of its
        // arguments. Handing it on carries the mark from the recursive call up to the definition's
        // root.
        pending_recursion_ = operation.is_recursive();
        prefers_high_level = operation.preferred_compilation_level(false);
        if (prefers_high_level || operation.recursion_type() == Static)
            entirely_low_level_names_.remove(name);
    } else {
        pending_recursion_ = false;
    }
    if (prefers_high_level)
        high_level_names_.insert(name);
    top.processes.pop_back();
    if (++finished_count_ % 1000 == 0)
        set_status(finished_count_, found_.size());
}

void ProcessGraph::finish_name()
{
    unsigned int const name = main_.name_stack.back().name;
    main_.name_stack.pop_back();
    main_.on_stack.remove(name);
    // Name 0 must be excluded first, as it has no number and the queues may not even reach index
    // 0. Equal values mean the name reaches nothing opened before it, so it is the root of its
    // group.
    if (name != 0 && main_.dfs_numbers[name] == main_.low_links[name])
        close_component(name);
    if (!main_.name_stack.empty()) {
        unsigned int const caller = main_.name_stack.back().name;
        if (caller != 0) {
            std::uint32_t& low_link = entry(main_.low_links, caller);
            low_link = std::min(low_link, main_.low_links[name]);
        }
        if (!entirely_low_level_names_.member(name))
            entirely_low_level_names_.remove(caller);
        if (high_level_names_.member(name))
            high_level_names_.insert(caller);
    }
    // The last process finished was the definition's root, so the flag now tells whether the whole
    // definition is recursive.
    if (!pending_recursion_ || name == 0)
        return;
    recursive_names_.insert(name);
    found_.insert(name);
    // Unequal values mean the name reaches one opened earlier, so the call leading here lies on
    // the cycle. If A (1) calls B (2) and B calls A, B has low link 1 and A's call is marked; A
    // itself has 1 and 1, so whoever called A is not.
    if (!main_.name_stack.empty() && main_.dfs_numbers[name] != main_.low_links[name])
        mark_as_recursive(main_.name_stack.back().processes.back(), main_.name_stack.back().name);
}

void ProcessGraph::close_component(unsigned int root)
{
    // Names numbered after the root and still on the component stack are exactly its group. For A,
    // B, C numbered 1, 2, 3, where C calls B and B calls A, the type filed under 2 is folded into
    // entry 1 and all three low links become 1.
    std::uint32_t const number = main_.dfs_numbers[root];
    for (;;) {
        unsigned int const member = component_stack_.back();
        component_stack_.pop_back();
        on_component_stack_.remove(member);
        if (member != root) {
            RecursionType& type = recursion_type_entry(number);
            // This lookup may lengthen the deque while the reference to the root's entry is held,
            // which a deque permits.
            type = combine_recursion_types(type, recursion_type_entry(main_.dfs_numbers[member]));
        }
        main_.low_links[member] = number;
        if (member == root)
            return;
    }
}

void ProcessGraph::check_immediate_recursions(unsigned int name)
{
    // The immediate search keeps its numbers between calls, so a name searched from an earlier
    // start is not searched again and the loop ends at once.
    allocate_immediate_recursion_dfs_number(name);
    while (!immediate_.name_stack.empty()) {
        compiler_.throw_if_cancelled();
        NameStackState& top = immediate_.name_stack.back();
        ProcessStackState& state = top.processes.back();
        if (state.next_argument < argument_count(*state.process)) {
            CompilableProcess& process = compilable(*state.process);
            unsigned int const index = state.next_argument++;
            // Arguments that are not on from the start are skipped, because a recursion through
            // them is not immediate.
            if (!process.process_state(index))
                continue;
            ProcessPtr const& argument = process.argument(index);
            if (argument->kind() != NamedProcessKind) {
                top.processes.push_back(ProcessStackState{argument.get(), 0});
                continue;
            }
            unsigned int const callee = name_of(*argument);
            // A numbered callee closes a cycle only while its definition is still open; one that
            // is finished was merely reached by a second route.
            if (!allocate_immediate_recursion_dfs_number(callee) && immediate_.on_stack.member(callee))
                throw_immediate_recursion(callee);
            continue;
        }
        top.processes.pop_back();
        if (!top.processes.empty())
            continue;
        unsigned int const finished = top.name;
        immediate_.name_stack.pop_back();
        immediate_.on_stack.remove(finished);
        if (!immediate_.name_stack.empty()) {
            std::uint32_t& low_link = immediate_.low_links[immediate_.name_stack.back().name];
            low_link = std::min(low_link, immediate_.low_links[finished]);
        }
    }
}

void ProcessGraph::throw_immediate_recursion(unsigned int name)
{
    std::vector<ImmediateRecursionError::Frame> chain;
    for (;;) {
        // Frames are popped from the innermost call back to the repeated name, which is known to
        // be on the stack. With A, B, C open and C calling B, this collects C then B, and the
        // reversal reports B, C without A.
        std::deque<NameStackState> top{std::move(immediate_.name_stack.back())};
        immediate_.name_stack.pop_back();
        chain.push_back(std::move(frames(top).front()));
        if (chain.back().first == name)
            break;
    }
    std::reverse(chain.begin(), chain.end());
    throw ImmediateRecursionError(std::move(chain));
}

bool ProcessGraph::stored_machine_is_prioritise_unsafe(unsigned int name) const
{
    MachinePtr const machine = compiler_.stored_machine_for_name(name);
    return machine && !compiler_.session().machine_is_prioritise_safe(machine);
}

void ProcessGraph::propagate_prioritise_unsafety()
{
    // Rebuilt from the direct facts on every call, since a later walk can add callers and unsafe
    // names.
    prioritise_unsafe_closure_ = prioritise_unsafe_names_;
    for (unsigned int name : stored_names_)
        if (stored_machine_is_prioritise_unsafe(name))
            prioritise_unsafe_closure_.insert(name);
    std::vector<unsigned int> pending(prioritise_unsafe_closure_.begin(), prioritise_unsafe_closure_.end());
    while (!pending.empty()) {
        unsigned int const callee = pending.back();
        pending.pop_back();
        if (callee >= callers_.size())
            continue;
        // Unsafety flows against the calls, from callee to caller. A name is queued only when it
        // first enters the closure, so recursive groups cannot loop forever.
        for (unsigned int caller : callers_[callee])
            if (!prioritise_unsafe_closure_.member(caller)) {
                prioritise_unsafe_closure_.insert(caller);
                pending.push_back(caller);
            }
    }
}

void ProcessGraph::check_prioritised_name(ProcessPtr const& prioritised, unsigned int name) const
{
    if (prioritise_unsafe_closure_.member(name) || stored_machine_is_prioritise_unsafe(name))
        throw DisallowedPrioritiseError(prioritised, name);
}

void ProcessGraph::check_prioritiseable(ProcessPtr const& prioritised) const
{
    if (prioritised->kind() == NamedProcessKind) {
        check_prioritised_name(prioritised, name_of(*prioritised));
        return;
    }
    // The prioritised process itself is examined like each of its arguments.
    std::vector<std::pair<Process const*, unsigned int>> stack;
    // A name is settled by the closure and not expanded, so only the unnamed part of the tree goes
    // on the stack. A compression that is safe is pushed too, and its arguments are examined in
    // turn.
    auto examine = [&](ProcessPtr const& process) {
        if (process->kind() == NamedProcessKind)
            check_prioritised_name(prioritised, name_of(*process));
        else if (process->kind() == CompressedProcessKind &&
                 !static_cast<CompressedProcess const&>(*process).compression()->is_prioritise_safe())
            throw DisallowedPrioritiseError(prioritised, process);
        else
            stack.emplace_back(process.get(), 0);
    };
    examine(prioritised);
    while (!stack.empty()) {
        compiler_.throw_if_cancelled();
        auto& [process, next] = stack.back();
        if (next >= argument_count(*process)) {
            stack.pop_back();
            continue;
        }
        // The increment takes effect before examine runs, and examine may reallocate the vector,
        // so neither binding may be used after this call.
        examine(static_cast<CompilableProcess const&>(*process).argument(next++));
    }
}

} // namespace Corvane::ProcessCompiler
