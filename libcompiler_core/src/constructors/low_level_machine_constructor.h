#pragma once

// The constructor of explicit machines: it explores a process's transitions
// state by state, depth first, each process reached becoming a state of a
// MutableEnumeratedMachine. Processes whose only move is one tau get no state
// of their own: transitions into them lead to the end of the tau chain.

#include <deque>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include <google/dense_hash_map>

#include "constructors/machine_constructor.h"
#include "lts/mutable_enumerated_machine.h"

namespace Corvane::ProcessCompiler {

// A machine constructor (see the base for ownership and threads). Its
// exploration state is touched only by the job that runs it.
class LowLevelMachineConstructor : public MachineConstructor {
public:
    // The dependencies are the table's constructors; the node names start empty.
    LowLevelMachineConstructor(Compiler const& compiler, unsigned int id, ProcessPtr const& process,
                               bool model_dependent, bool prioritise_safe, LeafTable const& dependencies);

    MachineType machine_type() const override { return LowLevelMachine; }
    bool needs_leaf_compression() const override { return true; }
    bool is_low_level_constructible() const override { return true; }
    SessionPrinter& pretty_print(SessionPrinter& printer) const override;

protected:
    MachinePtr internal_construct(Task* task) override;
    // A new empty machine, kept as the machine under construction.
    virtual void create_machine();
    // The state of a process equal to one already recorded; otherwise a new
    // state, recorded when memoise is set or the process needs memoisation, and
    // pushed onto the exploration stack.
    virtual unsigned int state_for_process(ProcessPtr const& process, bool memoise);

    MutableEnumeratedMachine& machine_under_construction() const { return *mutable_machine_; }
    // The end of the chain of single tau moves that starts at the process, and
    // whether any process of the chain needs memoisation. A chain that would
    // repeat a process ends before the repeat. stop_at ends the chain early at
    // a process for which it answers true.
    template <class StopAt>
    std::pair<ProcessPtr, bool> follow_tau_chain(ProcessPtr const& process, StopAt const& stop_at) const;
    // Pops the states pushed so far, and those their transitions reach, until
    // the exploration stack is empty, handing each transition to
    // add(source state, event, successor process). Every 1000 states it sets
    // the status line and polls the canceller.
    template <class AddTransition>
    void explore(Task* task, AddTransition const& add);
    // Finalises the machine, forgets the states and gives the machine up.
    MachinePtr finish_exploration();
    // "Constructed %1% states with %2% transitions"; nothing without a task.
    static void set_exploration_status(Task* task, unsigned long states, std::size_t transitions);

private:
    // Collects the process's transitions as the successors of the state being explored.
    void collect_successors(Process const& process);
    // The status line and the canceller, at every 1000th state explored.
    void report_progress(Task* task, unsigned long explored) const;

    // The successor of the process's one transition when that transition is a tau; null otherwise.
    ProcessPtr unique_tau_successor(Process const& process) const;

    MachinePtr machine_;
    MutableEnumeratedMachine* mutable_machine_ = nullptr;
    std::deque<std::pair<ProcessPtr, unsigned int>> stack_;
    // The transitions of the state being explored.
    std::vector<std::pair<unsigned int, ProcessPtr>> successors_;
    // Open addressing keeps the lookups of a large exploration within few cache lines.
    struct StateHash {
        std::size_t operator()(ProcessPtr const& process) const { return process ? process->hash_code() : 0; }
    };
    // The table keeps no hashes and compares the key with every entry its probe meets, so the cached
    // hashes are compared first: a structural comparison walks both trees as deep as they agree, which
    // a long chain of prefixes makes as long as the chain.
    struct StateEqual {
        bool operator()(ProcessPtr const& a, ProcessPtr const& b) const
        {
            return a == b || (a && b && a->hash_code() == b->hash_code() && *a == *b);
        }
    };
    google::dense_hash_map<ProcessPtr, unsigned int, StateHash, StateEqual> states_;
};

template <class StopAt>
std::pair<ProcessPtr, bool> LowLevelMachineConstructor::follow_tau_chain(ProcessPtr const& process,
                                                                         StopAt const& stop_at) const
{
    // Most processes start no chain: the set of those seen is made only when one does.
    std::optional<std::unordered_set<ProcessPtr, ProcessHash, ProcessEqual>> seen;
    ProcessPtr current = process;
    bool memoise = process->needs_memoisation();
    while (!stop_at(current)) {
        ProcessPtr next = unique_tau_successor(*current);
        if (!next)
            break;
        if (!seen)
            seen.emplace(std::initializer_list<ProcessPtr>{process});
        if (!seen->insert(next).second)
            break;
        current = std::move(next);
        memoise = memoise || current->needs_memoisation();
    }
    return {current, memoise};
}

template <class AddTransition>
void LowLevelMachineConstructor::explore(Task* task, AddTransition const& add)
{
    unsigned long explored = 0;
    while (!stack_.empty()) {
        auto [process, source] = std::move(stack_.back());
        stack_.pop_back();
        collect_successors(*process);
        for (auto const& [event, successor] : successors_)
            add(source, event, successor);
        if (explored % 1000 == 0)
            report_progress(task, explored);
        ++explored;
    }
}

} // namespace Corvane::ProcessCompiler
