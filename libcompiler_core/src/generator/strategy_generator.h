#pragma once

// The pass of a compilation that decides how each process becomes a machine:
// an explicit machine whose states are the processes themselves (low level), a
// high-level machine over component machines, an explicit machine some of
// whose states wrap high-level components (mixed level), a high-level machine
// whose formats repeat through a recursion (recursive high level), a
// compressed machine, or a machine that exists already. It walks each process
// tree with its own stack, reads the facts of the process graph, records the
// decision of every named process so that later uses share it, and turns the
// decision for the root into machine constructors handed to the job scheduler.

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/machine_constructor_factory.h"
#include "compressions/compression.h"
#include "processes/process.h"
#include "sessions/compilable_session.h"

namespace Corvane::ParallelExecution {
class JobScheduler;
}

namespace Corvane::ProcessCompiler {

class Compiler;
class ProcessGraph;

// One per compilation, used on the compiler's thread only; it schedules the
// constructors it makes but never runs them.
class StrategyGenerator {
public:
    // A decision for one process. Copied by value; what it points to is kept
    // alive by the generator (constructors) or the session (machines).
    class PartialMachine {
    public:
        enum Type : std::uint8_t {
            None = 0,
            LowLevel = 1,
            MixedLevel = 2,
            PreConstructed = 3,
            RecursiveHighLevel = 4,
            PreExisting = 5,
        };

        Type type() const { return type_; }
        // The leaf table of a mixed-level or recursive high-level decision.
        unsigned int table_index() const { return index_; }
        MachineConstructor* constructor() const { return constructor_; }
        Machine* machine() const { return machine_; }

        void set_null() { *this = PartialMachine(); }
        void set_low_level() { set(LowLevel); }
        void set_mixed_level(unsigned int index) { set(MixedLevel).index_ = index; }
        void set_pre_constructed(MachineConstructorPtr const& constructor)
        {
            set(PreConstructed).constructor_ = constructor.get();
        }
        void set_recursive_high_level(unsigned int index) { set(RecursiveHighLevel).index_ = index; }
        void set_pre_existing(MachinePtr const& machine) { set(PreExisting).machine_ = machine.get(); }

        // Whether the process can instead become states of an enclosing
        // explicit machine: a small stored tabular machine can.
        bool is_low_level_constructible() const;

    private:
        PartialMachine& set(Type type)
        {
            *this = PartialMachine();
            type_ = type;
            return *this;
        }

        Type type_ = None;
        unsigned int index_ = 0;
        MachineConstructor* constructor_ = nullptr;
        Machine* machine_ = nullptr;
    };

    // One process on the generator's stack, with the decisions of its
    // arguments (only compilable processes have them).
    struct ProcessStrategyState {
        ProcessStrategyState(Process* process, unsigned int name, EventType event_type);

        Process* process;
        unsigned int name;
        std::uint32_t next_argument = 0;
        EventType event_type;
        std::vector<PartialMachine> machines;
    };

    StrategyGenerator(Compiler const& compiler, ProcessGraph const& graph, ParallelExecution::JobScheduler& scheduler);
    ~StrategyGenerator();

    // The root constructor of the process, scheduled (a high-level machine
    // through its finalising constructor). Throws CancelledException and
    // LazyProcessCompilationError; errors of the factory, the compressions and
    // the session pass through.
    MachineConstructorPtr generate_constructor(ProcessPtr const& process);
    // The constructor that carries out the decision for the process.
    MachineConstructorPtr partial_machine_to_constructor(PartialMachine const& decision, ProcessPtr const& process);

    void add_constructor_for_name(unsigned int name, MachineConstructorPtr const& constructor);
    // Null when there is none.
    MachineConstructorPtr constructor_for_name(unsigned int name) const;
    PartialMachine const* partial_machine_for_name(unsigned int name) const;
    // Records the decision for a process name.
    void maybe_name_machine(PartialMachine const& decision, unsigned int name);

    // Schedules the constructor unless done; with finalise, a high-level
    // machine is returned through its finalising constructor.
    MachineConstructorPtr ensure_executed(MachineConstructorPtr const& constructor, bool finalise);
    // The constructor of the compressed machine, shared by equal compressions
    // of equal processes; not scheduled.
    MachineConstructorPtr compress_machine(MachineConstructorPtr const& constructor, CompressionPtr const& compression,
                                           bool node_relation);
    // The constructor scheduled as a component of a high-level machine,
    // compressed as "compiler.leaf_compression" says when it asks for that.
    MachineConstructorPtr leaf_compress(MachineConstructorPtr const& constructor);
    // A high-level constructor over the arguments' machines; not scheduled.
    MachineConstructorPtr construct_high_level_machine(CompilableProcess& process,
                                                       std::vector<PartialMachine> const& decisions);
    // The index of a new leaf table for a mixed-level or recursive high-level machine.
    unsigned int construct_mixed_level_machine(CompilableProcess& process,
                                               std::vector<PartialMachine> const& decisions);
    unsigned int construct_recursive_high_level_machine(CompilableProcess& process,
                                                        std::vector<PartialMachine> const& decisions);

    // Every constructor made, in the order made.
    std::vector<MachineConstructorPtr> const& constructors() const { return constructors_; }
    unsigned int scheduled_count() const { return scheduled_count_; }

private:
    struct Permissions {
        bool recursive_high_level;
        bool mixed_level;
    };
    struct CompressedMachineHash {
        std::size_t operator()(CompressedMachine const& key) const { return key.hash_code(); }
    };
    using OpenNames = std::unordered_map<unsigned int, PartialMachine>;

    // One turn of the walk for a named process and for a compilable process;
    // result is the decision of the process last finished.
    void decide_named(std::deque<ProcessStrategyState>& stack, OpenNames& open, Permissions const& permissions,
                      PartialMachine& result);
    // False when an argument was pushed and the process is not decided yet.
    bool decide_compilable(std::deque<ProcessStrategyState>& stack, Permissions const& permissions,
                           PartialMachine& result);
    PartialMachine decide_arguments_decided(ProcessStrategyState const& state, bool forced,
                                            Permissions const& permissions);
    PartialMachine mixed_or_low_level(CompilableProcess& process, std::vector<PartialMachine> const& decisions,
                                      Permissions const& permissions);
    // Pushes the definition of a name.
    void push_definition(std::deque<ProcessStrategyState>& stack, unsigned int name, EventType event_type);
    // Schedules the constructor when it was not scheduled before.
    void schedule(MachineConstructorPtr const& constructor);
    // A new empty leaf table and its index.
    unsigned int new_leaf_table();
    // Inserts the argument's leaf-compressed constructor unless an equal process is there.
    void insert_leaf(LeafTable& table, CompilableProcess& process, unsigned int argument,
                     PartialMachine const& decision);
    // Copies the entries of another table, keeping those present; false when
    // that table was handed over already.
    bool merge_leaf_table(LeafTable& table, unsigned int index) const;
    MachineConstructorFactory const& factory() const;

    Compiler const& compiler_;
    ProcessGraph const& graph_;
    ParallelExecution::JobScheduler& scheduler_;
    unsigned int scheduled_count_ = 0;
    unsigned int next_constructor_id_ = 0;
    std::deque<std::unique_ptr<LeafTable>> leaf_tables_;
    std::deque<MachineConstructorPtr> constructors_by_name_;
    std::deque<PartialMachine> partial_machines_by_name_;
    std::vector<MachineConstructorPtr> constructors_;
    std::unordered_set<MachineConstructor const*> scheduled_;
    std::unordered_map<MachineConstructor const*, MachineConstructorPtr> finalised_;
    std::unordered_map<CompressedMachine, MachineConstructorPtr, CompressedMachineHash> compressed_;
    // Definitions pushed that the compiler's table does not hold, kept alive for the walk.
    std::vector<ProcessPtr> definitions_;
};

} // namespace Corvane::ProcessCompiler
