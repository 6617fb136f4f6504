#pragma once

// The first pass of a compilation: a depth-first walk over every process to
// compile and the definitions of every process name it reaches, which records
// per name whether it is recursive and how, which names form one strongly
// connected group, which can be built entirely as one explicit machine, which
// prefer high-level machines and which are not safe to prioritise. The walk
// rejects what cannot be compiled: a recursion through an operator that forbids
// one, an immediate recursion, a compression the model does not support and a
// prioritise over something it must not see. It uses explicit stacks, so deep
// process trees cannot overflow the thread's stack.

#include <cstdint>
#include <deque>
#include <vector>

#include "lts/bit_set.h"
#include "processes/process.h"

namespace Corvane {
class Task;
}

namespace Corvane::ProcessCompiler {

class Compiler;

// One per compilation; built and then read on the compiler's thread only.
class ProcessGraph {
public:
    // One process on the walk's stack: the next argument to visit (the one
    // being visited is next_argument - 1). The process tree belongs to the compiler.
    struct ProcessStackState {
        Process* process;
        std::uint32_t next_argument = 0;
    };
    // One named process on the walk's stack, with the path from its definition
    // down to the process being walked. Name 0 is an unnamed process to compile.
    struct NameStackState {
        unsigned int name;
        std::deque<ProcessStackState> processes;
    };
    // The state of one depth-first search; per-name queues are indexed by name
    // and grow on demand, 0 meaning unnumbered.
    struct DFS {
        std::deque<NameStackState> name_stack;
        std::deque<std::uint32_t> dfs_numbers;
        std::deque<std::uint32_t> low_links;
        BitSet on_stack;
        std::uint32_t next_dfs_number = 1;
    };

    explicit ProcessGraph(Compiler const& compiler);

    // Walks one process to compile and every name it reaches that no earlier
    // call walked. Throws DisallowedRecursionError, ImmediateRecursionError
    // (with "compiler.check_for_immediate_recursions" on),
    // UnsupportedSemanticModelForCompressionError, DisallowedPrioritiseError
    // and CancelledException; after an error the graph is not usable.
    void graph_process(ProcessPtr const& process);

    // Numbers a name unless it has a number (then false). Its definition is
    // pushed for walking unless the session holds a machine for it.
    bool allocate_dfs_number(unsigned int name);
    // The process of the entry, inside the definition of the name, calls a
    // name whose definition is still open through its current argument.
    // Throws DisallowedRecursionError when the argument forbids recursion.
    void mark_as_recursive(ProcessStackState& entry, unsigned int name);

    // 0 for a name that is not recursive; a static recursion is reported as
    // guarded when nothing in the name's group prefers a high-level machine.
    RecursionType name_recursion_type(unsigned int name) const;
    // False when either is 0.
    bool in_same_scc(unsigned int a, unsigned int b) const;
    bool is_entirely_low_level(unsigned int name) const { return entirely_low_level_names_.member(name); }
    bool is_recursive_name(unsigned int name) const { return recursive_names_.member(name); }
    bool is_high_level_name(unsigned int name) const { return high_level_names_.member(name); }
    // Whether the name's definition, or a name it calls at any depth, uses
    // something prioritise must not see. Complete once a walk finished.
    bool is_prioritise_unsafe(unsigned int name) const { return prioritise_unsafe_closure_.member(name); }

    // Searches for recursions from the name through arguments that are on from
    // the start; throws ImmediateRecursionError with the chain of calls.
    void check_immediate_recursions(unsigned int name);
    // As allocate_dfs_number, in the immediate-recursion search.
    bool allocate_immediate_recursion_dfs_number(unsigned int name);
    // Checks one process that prioritise is applied to; throws DisallowedPrioritiseError.
    void check_prioritiseable(ProcessPtr const& process) const;

private:
    // Pushes the definition of a name that the session has no machine for.
    bool allocate(DFS& dfs, unsigned int name);
    // The steps of the walk: visiting the next argument of the top process
    // (true when a new name was numbered), finishing the top process, and
    // finishing the top name.
    bool visit_next_argument(NameStackState& top);
    void finish_process(NameStackState& top);
    void finish_name();
    // A call from the name to an already-numbered name.
    void numbered_name_called(ProcessStackState& entry, unsigned int caller, unsigned int callee);
    // Closes a strongly connected group when its root is finished: every member
    // gets the root's number as its low link and shares one recursion type.
    void close_component(unsigned int root);
    RecursionType& recursion_type_entry(std::uint32_t index);
    // The names that use, or call at any depth, something prioritise must not see.
    void propagate_prioritise_unsafety();
    bool stored_machine_is_prioritise_unsafe(unsigned int name) const;
    void check_prioritised_name(ProcessPtr const& prioritised, unsigned int name) const;
    void set_status(unsigned long processes, unsigned int recursive_names) const;
    [[noreturn]] void throw_disallowed_recursion();
    [[noreturn]] void throw_immediate_recursion(unsigned int name);

    Compiler const& compiler_;
    DFS main_;
    std::deque<RecursionType> recursion_types_;
    BitSet recursive_names_;
    BitSet high_level_names_;
    BitSet entirely_low_level_names_;
    BitSet prioritise_unsafe_names_;
    DFS immediate_;
    // The strongly connected groups still open, in the order their names were numbered.
    std::vector<unsigned int> component_stack_;
    BitSet on_component_stack_;
    // Every call between numbered names, by callee: who calls it.
    std::deque<std::vector<unsigned int>> callers_;
    BitSet prioritise_unsafe_closure_;
    // The names that have a stored machine and were therefore not walked.
    BitSet stored_names_;
    // What one call of graph_process collects: its task, whether the process
    // just finished was recursive, the processes prioritise is applied to, the
    // processes finished and the recursive names found.
    Task* task_ = nullptr;
    bool pending_recursion_ = false;
    std::vector<ProcessPtr> prioritised_;
    unsigned long finished_count_ = 0;
    BitSet found_;
};

} // namespace Corvane::ProcessCompiler
