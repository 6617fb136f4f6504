/*
 * Decides, for a process and the parts it is built from, which sort of machine constructor will
 * build each, and hands the constructors to the job scheduler. The walk is depth first on an
 * explicit stack: a finished entry leaves its decision in a shared result, which the entry below
 * then picks up. Decisions stay as light PartialMachine values until a constructor is needed, so a
 * part can still be absorbed by an enclosing explicit machine. Constructors, decisions by name,
 * compressions and finalisers are remembered, so that repeated parts share work.
 */
#include "generator/strategy_generator.h"

#include <boost/format.hpp>

#include "compiler/compiler.h"
#include "constructors/machine_constructor.h"
#include "errors/graphing_errors.h"
#include "graph/process_graph.h"
#include "lts/tabular_enumerated_machine.h"
#include "options/compiler_options.h"
#include "processes/compressed_process.h"
#include "processes/lazy_process.h"
#include "processes/machine_process.h"
#include "processes/named_process.h"
#include "runtime/fatal_error.h"
#include "runtime/job_scheduler.h"
#include "runtime/task.h"

namespace Corvane::ProcessCompiler {

namespace {

// The range takes in the machine process kinds 3 to 5 as well, so code that must tell them apart
// has to test for those first, as the main loop does.
bool is_compilable_kind(std::uint8_t kind)
{
    return kind >= 3 && kind <= 99;
}

bool is_machine_process_kind(std::uint8_t kind)
{
    return kind >= 3 && kind <= 5;
}

// Stored tabular machines this small are cheaper to copy into an enclosing explicit machine.
constexpr unsigned int small_machine_limit = 99;

} // namespace

// Tells whether an enclosing explicit machine can take this part in as plain states instead of
// keeping it as a separate component. A decision of type None is not a legal input.
bool StrategyGenerator::PartialMachine::is_low_level_constructible() const
{
    switch (type_) {
    case LowLevel: return true;
    case MixedLevel:
    case RecursiveHighLevel: return false;
    case PreConstructed: return constructor_->is_low_level_constructible();
    case PreExisting: {
        TabularEnumeratedMachine const* tabular = machine_->view_as_tabular_enumerated_machine();
        // Both counts must be within the limit: 99 states with 99 transitions pass, 99 states with
        // 100 transitions do not. A machine with no tabular view is kept as a component.
        return tabular != nullptr && tabular->state_count() <= small_machine_limit &&
               tabular->transition_count() <= small_machine_limit && tabular->initials_are_min_acceptances() &&
               !tabular->has_divergence_markings();
    }
    case None: break;
    }
    CORVANE_UNREACHABLE();
}

StrategyGenerator::ProcessStrategyState::ProcessStrategyState(Process* process, unsigned int name, EventType event_type)
    : process(process), name(name), event_type(event_type)
{
    // Sized up front, so that decide_compilable can store each argument's decision by its index.
    // The cast relies on the kind having been tested.
    if (is_compilable_kind(process->kind()))
        machines.resize(static_cast<CompilableProcess const&>(*process).argument_count());
}

StrategyGenerator::StrategyGenerator(Compiler const& compiler, ProcessGraph const& graph,
                                     ParallelExecution::JobScheduler& scheduler)
    : compiler_(compiler), graph_(graph), scheduler_(scheduler)
{}

StrategyGenerator::~StrategyGenerator() = default;

MachineConstructorFactory const& StrategyGenerator::factory() const
{
    return compiler_.constructor_factory();
}

// Runs the walk and returns the constructor for the whole process, already scheduled and finalised
// where its machine type calls for it. The loop uses an explicit stack, so deeply nested processes
// do not use up the call stack.
MachineConstructorPtr StrategyGenerator::generate_constructor(ProcessPtr const& process)
{
    AutoFinishingTask task(
        new Task("Generating machine constructors for " + process->to_string(&compiler_.session(), true),
                 compiler_.task(), false));
    // Recursive high-level machines need both the compiler's consent and the option switched on;
    // mixed-level machines need only the compiler's.
    Permissions const permissions{compiler_.recursive_high_level_allowed() &&
                                      recursive_high_level_option.value() == Flag::on,
                                  compiler_.mixed_level_allowed()};
    OpenNames open;
    unsigned long visited = 0;
    PartialMachine result;
    std::deque<ProcessStrategyState> stack;
    // The root has no enclosing name, which 0 stands for, and starts with Any, so nothing outside
    // it restricts the choice of machine.
    stack.emplace_back(process.get(), 0, Any);
    while (!stack.empty()) {
        compiler_.throw_if_cancelled();
        std::uint8_t const kind = stack.back().process->kind();
        if (kind == NamedProcessKind) {
            decide_named(stack, open, permissions, result);
        } else if (kind == LazyProcessKind) {
            throw LazyProcessCompilationError(stack.back().process);
        } else if (is_machine_process_kind(kind)) {
            result.set_pre_existing(static_cast<MachineProcess const&>(*stack.back().process).machine());
            stack.pop_back();
        } else if (decide_compilable(stack, permissions, result) && ++visited % 1000 == 0) {
            task.set_status_line(boost::format("Visited %i processes generating %i machines") % visited %
                                 scheduled_count_);
        }
    }
    task.set_status_line(boost::format("Visited %i processes generating %i machines") % visited % scheduled_count_);
    return ensure_executed(partial_machine_to_constructor(result, process), true);
}

void StrategyGenerator::push_definition(std::deque<ProcessStrategyState>& stack, unsigned int name,
                                        EventType event_type)
{
    ProcessPtr definition = compiler_.process_for_name(name);
    if (!definition)
        panic("The process name " + std::to_string(name) + " has no definition to compile.");
    stack.emplace_back(definition.get(), name, event_type);
    // Stack entries hold raw pointers, so the definition is stored here to keep it alive while the
    // walk uses it.
    definitions_.push_back(std::move(definition));
}

// Handles a named process in up to two visits. The first looks for an answer that needs no walk,
// from the graph, earlier decisions or the session, and otherwise pushes the definition; the
// second records what was decided for it under the name. Here next_argument is just a flag for
// which visit it is.
void StrategyGenerator::decide_named(std::deque<ProcessStrategyState>& stack, OpenNames& open,
                                     Permissions const& permissions, PartialMachine& result)
{
    ProcessStrategyState& top = stack.back();
    unsigned int const name = static_cast<NamedProcess const&>(*top.process).name();
    // The definition has been decided.
    if (top.next_argument == 1) {
        stack.pop_back();
        maybe_name_machine(result, name);
        return;
    }
    // When the graph reports the name as entirely low level, its definition is never pushed, which
    // saves walking everything below it.
    if (graph_.is_entirely_low_level(name)) {
        result.set_low_level();
        stack.pop_back();
        maybe_name_machine(result, name);
        return;
    }
    if (MachineConstructorPtr const constructor = constructor_for_name(name)) {
        result.set_pre_constructed(constructor);
        stack.pop_back();
        return;
    }
    if (PartialMachine const* decided = partial_machine_for_name(name)) {
        // Copied at once, because the pointer leads into a vector that maybe_name_machine may
        // resize.
        result = *decided;
        stack.pop_back();
        return;
    }
    if (MachinePtr const machine = compiler_.stored_machine_for_name(name)) {
        result.set_pre_existing(machine);
        stack.pop_back();
        maybe_name_machine(result, name);
        return;
    }
    RecursionType const recursion = graph_.name_recursion_type(name);
    if (recursion != NoRecursion) {
        // A recursive name met again while its definition is being decided.
        if (auto const found = open.find(name); found != open.end()) {
            result = found->second;
            stack.pop_back();
            return;
        }
        // Entered before the definition is pushed, so that a reference back to the name ends the
        // walk there instead of going round forever. The entry is provisional: in the recursive
        // high-level case its leaf table is empty, so merging it adds no leaves. The real decision
        // is recorded by name once the definition is done.
        PartialMachine& opened = open[name];
        if (permissions.recursive_high_level && recursion == Static)
            opened.set_recursive_high_level(new_leaf_table());
        else
            opened.set_low_level();
    }
    // Set before the push, so that the next time this entry is on top the result is the
    // definition's decision.
    top.next_argument = 1;
    push_definition(stack, name, top.event_type);
}

// Advances a process by one step each time it is on top of the stack: it stores the decision of
// the argument just finished, then either pushes the next argument and returns false, or decides
// the process itself, pops it and returns true.
bool StrategyGenerator::decide_compilable(std::deque<ProcessStrategyState>& stack, Permissions const& permissions,
                                          PartialMachine& result)
{
    ProcessStrategyState& top = stack.back();
    auto& process = static_cast<CompilableProcess&>(*top.process);
    // Must come before the loop below moves next_argument on. With three arguments of which the
    // second is skipped, the first decision is stored at index 0, the loop marks index 1 and
    // pushes argument 2, and the next visit stores at index 2.
    if (top.next_argument > 0)
        top.machines[top.next_argument - 1] = result;

    unsigned int const count = process.argument_count();
    // A process may choose its own machine if it is not recursive and is met with Any, or if it
    // belongs to a statically recursive name and recursive high-level machines are permitted.
    // Otherwise it is forced to be part of an explicit machine, and its arguments are looked at
    // more narrowly.
    bool const forced = !((!process.is_recursive() && top.event_type == Any) ||
                          (permissions.recursive_high_level && graph_.name_recursion_type(top.name) == Static));
    EventType child_type = top.event_type;
    if (forced) {
        // Arguments that neither start on with events that matter nor can be
        // switched on by them become states of the explicit machine at once.
        child_type = NoEvents;
        while (top.next_argument < count) {
            unsigned int const i = top.next_argument;
            // Stopping here leaves child_type set for this argument alone: an argument that is on
            // gets the combined type, while one that can be switched on starts afresh with Any.
            // The type is worked out anew on the next visit.
            if (process.process_state(i)) {
                child_type = combine_event_types(top.event_type, process.discarded_by(i));
                if (child_type != NoEvents)
                    break;
            } else if (combine_event_types(top.event_type, process.turned_on_by(i)) != NoEvents) {
                child_type = Any;
                break;
            }
            top.machines[i].set_low_level();
            ++top.next_argument;
        }
    }
    if (top.next_argument < count) {
        Process* argument = process.argument(top.next_argument++).get();
        // The enclosing name is handed down unchanged through unnamed processes, so that the
        // recursion test above still finds the definition they belong to.
        unsigned int const name = top.name;
        stack.emplace_back(argument, name, child_type);
        return false;
    }
    result = decide_arguments_decided(top, forced, permissions);
    stack.pop_back();
    return true;
}

// Chooses the machine for a process whose arguments all have decisions. Compressions are settled
// first, then forced processes, recursive ones, and last those whose own preferred level decides.
StrategyGenerator::PartialMachine StrategyGenerator::decide_arguments_decided(ProcessStrategyState const& state,
                                                                              bool forced,
                                                                              Permissions const& permissions)
{
    auto& process = static_cast<CompilableProcess&>(*state.process);
    PartialMachine decision;
    if (process.kind() == CompressedProcessKind) {
        // Inside an explicit machine the compression is not applied on its own.
        if (forced) {
            decision.set_low_level();
        } else {
            auto const& compressed = static_cast<CompressedProcess const&>(process);
            // Built straight away as a constructor, because a compression works on a finished
            // machine and so cannot stay an open decision.
            decision.set_pre_constructed(
                compress_machine(partial_machine_to_constructor(state.machines[0], compressed.argument(0)),
                                 compressed.compression(), false));
        }
        return decision;
    }
    bool all_low_level = true;
    unsigned int mixed = 0;
    for (PartialMachine const& machine : state.machines) {
        all_low_level = all_low_level && machine.is_low_level_constructible();
        mixed += machine.type() == PartialMachine::MixedLevel ? 1 : 0;
    }
    if (forced) {
        if (all_low_level)
            decision.set_low_level();
        else
            decision = mixed_or_low_level(process, state.machines, permissions);
    } else if (process.is_recursive()) {
        if (permissions.recursive_high_level)
            decision.set_recursive_high_level(construct_recursive_high_level_machine(process, state.machines));
        else
            decision.set_low_level();
    } else if (process.preferred_compilation_level(!all_low_level)) {
        // Two or more mixed arguments are joined into one mixed machine, provided the process
        // would not choose the high level even with only low-level arguments. With a single mixed
        // argument the high-level machine stands.
        if (mixed >= 2 && !process.preferred_compilation_level(false))
            decision = mixed_or_low_level(process, state.machines, permissions);
        else
            decision.set_pre_constructed(construct_high_level_machine(process, state.machines));
    } else if (all_low_level) {
        decision.set_low_level();
    } else {
        decision = mixed_or_low_level(process, state.machines, permissions);
    }
    return decision;
}

// Falls back to a plain explicit machine when mixed-level machines are not permitted, so parts
// that would have been leaves are then explored as ordinary states.
StrategyGenerator::PartialMachine StrategyGenerator::mixed_or_low_level(CompilableProcess& process,
                                                                        std::vector<PartialMachine> const& decisions,
                                                                        Permissions const& permissions)
{
    PartialMachine decision;
    if (permissions.mixed_level)
        decision.set_mixed_level(construct_mixed_level_machine(process, decisions));
    else
        decision.set_low_level();
    return decision;
}

// Turns a decision into a constructor, without scheduling it. A name that already has a
// constructor gets that one back whatever the decision says, so one name does not end up with two.
MachineConstructorPtr StrategyGenerator::partial_machine_to_constructor(PartialMachine const& decision,
                                                                        ProcessPtr const& process)
{
    unsigned int name = 0;
    if (process->kind() == NamedProcessKind) {
        name = static_cast<NamedProcess const&>(*process).name();
        if (MachineConstructorPtr constructor = constructor_for_name(name))
            return constructor;
    }
    MachineConstructorPtr constructor;
    switch (decision.type()) {
    case PartialMachine::LowLevel:
        constructor = factory().new_low_level_constructor(compiler_, next_constructor_id_++, process);
        break;
    case PartialMachine::MixedLevel:
        constructor = factory().new_mixed_level_constructor(compiler_, next_constructor_id_++, process,
                                                            leaf_tables_[decision.table_index()]);
        break;
    // Returned as it is: it was given its id and stored in constructors_ when it was made.
    case PartialMachine::PreConstructed: return decision.constructor();
    case PartialMachine::RecursiveHighLevel:
        constructor = factory().new_recursive_high_level_constructor(compiler_, next_constructor_id_++, process,
                                                                     leaf_tables_[decision.table_index()]);
        break;
    case PartialMachine::PreExisting:
        constructor = factory().new_pre_existing_machine_constructor(compiler_, next_constructor_id_++, process,
                                                                     decision.machine());
        break;
    case PartialMachine::None: CORVANE_UNREACHABLE();
    }
    constructors_.push_back(constructor);
    if (name != 0) {
        constructor->set_root_process_name(name);
        add_constructor_for_name(name, constructor);
    }
    return constructor;
}

void StrategyGenerator::add_constructor_for_name(unsigned int name, MachineConstructorPtr const& constructor)
{
    if (name >= constructors_by_name_.size())
        constructors_by_name_.resize(std::size_t{name} + 1);
    constructors_by_name_[name] = constructor;
    // The open decision is cleared once a constructor exists, leaving a single record for the
    // name. Lookups in decide_named then find the constructor.
    if (name < partial_machines_by_name_.size())
        partial_machines_by_name_[name].set_null();
}

MachineConstructorPtr StrategyGenerator::constructor_for_name(unsigned int name) const
{
    return name < constructors_by_name_.size() ? constructors_by_name_[name] : nullptr;
}

StrategyGenerator::PartialMachine const* StrategyGenerator::partial_machine_for_name(unsigned int name) const
{
    if (name >= partial_machines_by_name_.size() || partial_machines_by_name_[name].type() == PartialMachine::None)
        return nullptr;
    return &partial_machines_by_name_[name];
}

// Records a decision under a name. One that already holds a constructor is registered as such;
// others stay open, since an enclosing machine may absorb them and no constructor would be needed.
void StrategyGenerator::maybe_name_machine(PartialMachine const& decision, unsigned int name)
{
    if (decision.type() == PartialMachine::PreConstructed) {
        decision.constructor()->set_root_process_name(name);
        add_constructor_for_name(name, decision.constructor());
        return;
    }
    if (name >= partial_machines_by_name_.size())
        partial_machines_by_name_.resize(std::size_t{name} + 1);
    partial_machines_by_name_[name] = decision;
}

void StrategyGenerator::schedule(MachineConstructorPtr const& constructor)
{
    // A constructor can be reached along several paths, as a leaf of two machines for instance,
    // but it is announced and added as a job just once.
    if (!scheduled_.insert(constructor.get()).second)
        return;
    ++scheduled_count_;
    compiler_.generator_generated_constructor(*constructor);
    scheduler_.add_job(constructor);
}

// Schedules the constructor and, if asked to finalise, returns the constructor whose machine
// should be used in its place. Only high-level machines get a separate finalising constructor; it
// is remembered, so later requests share it. Callers must go on with the returned pointer, not the
// one they passed.
MachineConstructorPtr StrategyGenerator::ensure_executed(MachineConstructorPtr const& constructor, bool finalise)
{
    schedule(constructor);
    if (!finalise)
        return constructor;
    if (auto const found = finalised_.find(constructor.get()); found != finalised_.end())
        return found->second;
    if (constructor->machine_type() != HighLevelMachineType)
        return constructor;
    MachineConstructorPtr const finaliser =
        factory().new_finalising_constructor(compiler_, next_constructor_id_++, constructor);
    constructors_.push_back(finaliser);
    finaliser->set_root_process_name(constructor->root_process_name());
    finalised_.emplace(constructor.get(), finaliser);
    // A finalised machine is not finalised again.
    finalised_.emplace(finaliser.get(), finaliser);
    schedule(finaliser);
    return finaliser;
}

// Looks for the compression among those made during this generation, then among the session's
// stored machines, and only then creates one over the finalised inner machine. The result itself
// is not scheduled here; that happens when a caller passes it to ensure_executed.
MachineConstructorPtr StrategyGenerator::compress_machine(MachineConstructorPtr const& constructor,
                                                          CompressionPtr const& compression, bool node_relation)
{
    CompressedMachine const key{constructor->root_process(), compiler_.semantic_model(), compression, factory().kind()};
    if (auto const found = compressed_.find(key); found != compressed_.end())
        return found->second;
    MachinePtr const stored = compiler_.session().machine_for_compression(
        constructor->root_process(), compiler_.semantic_model(), compression, factory().kind());
    if (stored) {
        MachineConstructorPtr const pre_existing = factory().new_pre_existing_machine_constructor(
            compiler_, next_constructor_id_++, constructor->root_process(), stored);
        constructors_.push_back(pre_existing);
        return pre_existing;
    }
    MachineConstructorPtr const inner = ensure_executed(constructor, true);
    MachineConstructorPtr const compressed = factory().new_compressed_constructor(
        compiler_, next_constructor_id_++, compression, compiler_.semantic_model(), inner, node_relation);
    constructors_.push_back(compressed);
    compressed_.emplace(key, compressed);
    return compressed;
}

// Prepares a machine to serve as a component or leaf of a larger one, and returns a scheduled
// constructor in each case. The lazy case is tested first, so such machines are enumerated
// whatever the leaf compression option says.
MachineConstructorPtr StrategyGenerator::leaf_compress(MachineConstructorPtr const& constructor)
{
    // Machines explored on demand become components through a lazy enumeration.
    if (constructor->machine_type() == LazyMachine)
        return ensure_executed(compress_machine(constructor, LazyEnumerate(), false), true);
    if (!constructor->needs_leaf_compression())
        return ensure_executed(constructor, false);
    CompressionPtr const compression = leaf_compression_option.value();
    // With no leaf compression chosen, the component is still finalised.
    if (!compression)
        return ensure_executed(constructor, true);
    bool const node_relation = compression->kind() == Compression::StrongBisimulateKind;
    return ensure_executed(compress_machine(constructor, compression, node_relation), true);
}

// Components keep the order of the arguments, so component i is built from argument i. They are
// scheduled here, but the new constructor is not, since an enclosing process may still compress it
// or use it as a leaf.
MachineConstructorPtr StrategyGenerator::construct_high_level_machine(CompilableProcess& process,
                                                                      std::vector<PartialMachine> const& decisions)
{
    std::vector<MachineConstructorPtr> components;
    components.reserve(decisions.size());
    for (unsigned int i = 0; i < decisions.size(); ++i)
        components.push_back(leaf_compress(partial_machine_to_constructor(decisions[i], process.argument(i))));
    MachineConstructorPtr const constructor =
        factory().new_high_level_constructor(compiler_, next_constructor_id_++, &process, components);
    constructors_.push_back(constructor);
    return constructor;
}

unsigned int StrategyGenerator::new_leaf_table()
{
    // Tables are held by pointer, so a reference to one stays valid when the vector grows.
    // Decisions carry the index, which makes them cheap to copy.
    leaf_tables_.push_back(std::make_unique<LeafTable>());
    return static_cast<unsigned int>(leaf_tables_.size() - 1);
}

void StrategyGenerator::insert_leaf(LeafTable& table, CompilableProcess& process, unsigned int argument,
                                    PartialMachine const& decision)
{
    ProcessPtr const& leaf = process.argument(argument);
    // Checked before leaf_compress is called, because that call creates and schedules constructors
    // even if the table then refuses the duplicate.
    if (table.count(leaf) == 0)
        table.emplace(leaf, leaf_compress(partial_machine_to_constructor(decision, leaf)));
}

bool StrategyGenerator::merge_leaf_table(LeafTable& table, unsigned int index) const
{
    // With no table at the index there is nothing to merge, and false makes the caller treat the
    // argument as a possible leaf itself. On a merge, entries already in the table win over those
    // from the other.
    LeafTable const* const other = leaf_tables_[index].get();
    if (other == nullptr)
        return false;
    for (auto const& entry : *other)
        table.insert(entry);
    return true;
}

// Collects the leaves of one mixed machine. Leaves of mixed arguments are taken over, so nested
// mixed machines become one; other arguments are inserted only if they cannot be absorbed.
// Low-level arguments have no entry, as they become states of the explicit part.
unsigned int StrategyGenerator::construct_mixed_level_machine(CompilableProcess& process,
                                                              std::vector<PartialMachine> const& decisions)
{
    unsigned int const index = new_leaf_table();
    LeafTable& table = *leaf_tables_[index];
    for (unsigned int i = 0; i < decisions.size(); ++i) {
        if (decisions[i].type() == PartialMachine::MixedLevel && merge_leaf_table(table, decisions[i].table_index()))
            continue;
        if (!decisions[i].is_low_level_constructible())
            insert_leaf(table, process, i, decisions[i]);
    }
    return index;
}

// Unlike the mixed case, low-level arguments become leaves too. A recursive high-level argument is
// merged only while it is off; one that is on from the start is inserted as a leaf of its own.
unsigned int StrategyGenerator::construct_recursive_high_level_machine(CompilableProcess& process,
                                                                       std::vector<PartialMachine> const& decisions)
{
    unsigned int const index = new_leaf_table();
    LeafTable& table = *leaf_tables_[index];
    for (unsigned int i = 0; i < decisions.size(); ++i) {
        if (decisions[i].type() == PartialMachine::RecursiveHighLevel && !process.process_state(i) &&
            merge_leaf_table(table, decisions[i].table_index()))
            continue;
        insert_leaf(table, process, i, decisions[i]);
    }
    return index;
}

} // namespace Corvane::ProcessCompiler
