/*
 * Hands out numeric ids for events and process names, and keeps the machines registered with the
 * session so that later requests can find them. An id doubles as an index: each new id adds one
 * entry to the deques that turn ids back into objects, and the constructor fills slot 0 so that 0
 * can stand for "none". Registering a machine writes its record and, where they apply, index
 * entries by name and by compression. The mutexes are not recursive, so a method that holds one
 * must use the helpers that expect it held, not another method that locks it.
 */
#include "sessions/compilable_session.h"

#include <string>

#include "compressions/compression.h"
#include "expressions/process_expression.h"
#include "lts/int_node.h"
#include "processes/compressed_process.h"
#include "processes/event_set.h"
#include "processes/machine_process.h"
#include "processes/mix_hash.h"
#include "runtime/fatal_error.h"

namespace Corvane::ProcessCompiler {

namespace {

// Ids are unsigned 32-bit numbers; the counter wraps to 0 once the last one is given.
[[noreturn]] void out_of_ids(char const* what)
{
    system_error(
        std::string("The session has numbered 4,294,967,295 ") + what + ", the most that 32-bit ids can number.", 0);
}

// Starting value for the hash of a key without a process, which has no hash_code of its own to
// call.
constexpr std::uint64_t null_process_hash = 0x6e756c6c70726f63ULL;

} // namespace

// Compares processes and compressions by content, so a key built afresh for a lookup matches the
// stored one. Two null processes are equal, and a null never equals a real one. The compression is
// dereferenced unchecked, so both keys must carry one.
bool CompressedMachine::operator==(CompressedMachine const& other) const
{
    bool const same_process = process == other.process || (process && other.process && *process == *other.process);
    return same_process && semantic_model == other.semantic_model && *compression == *other.compression &&
           factory_kind == other.factory_kind;
}

// Mixes the same four fields that operator== compares, again by content. A field hashed by address
// would send equal keys to different buckets, and lookups would miss machines that are present.
std::uint64_t CompressedMachine::hash_code() const
{
    std::uint64_t h = process ? process->hash_code() : null_process_hash;
    h = mix_hash(semantic_model, h);
    h = mix_hash(compression->hash_code(), h);
    return mix_hash(factory_kind, h);
}

std::size_t CompilableSession::NameKeyHash::operator()(NameKey const& key) const
{
    return mix_hash(key.name, mix_hash(key.model, key.factory_kind));
}

CompilableSession::CompilableSession()
{
    // A dense_hash_map needs its empty key set before the first insertion, and that key can never
    // be inserted as an entry. Null serves for events and names; 0 serves for clones, whose ids
    // start at 2 or above.
    event_ids_.set_empty_key(EventPtr());
    events_by_id_.emplace_back();
    clones_.set_empty_key(0);
    process_name_ids_.set_empty_key(ProcessNamePtr());
    names_by_id_.emplace_back();
    named_processes_by_id_.emplace_back();
}

CompilableSession::~CompilableSession() = default;

// Writes id 1 directly, as the counter used for other events starts at 2. Only slot 0 may exist at
// this point, so that the event lands in slot 1. If this step were left out, the first compiled
// event would get id 2 but sit in slot 1, and every later id would read the wrong slot.
void CompilableSession::enter_tau(EventPtr const& tau)
{
    std::lock_guard<std::mutex> const lock(event_mutex_);
    CORVANE_ASSERT(events_by_id_.size() == 1);
    event_ids_[tau] = 1;
    events_by_id_.push_back(tau);
}

unsigned int CompilableSession::allocate_event_locked(EventPtr const& event)
{
    // Equal events share one id, even when they are different objects, because the map compares
    // content.
    auto const found = event_ids_.find(event);
    if (found != event_ids_.end())
        return found->second;
    // Tested before anything changes. After 4,294,967,295 the counter has wrapped to 0, and going
    // on would hand out 0 and then ids already in use.
    if (next_event_id_ == 0)
        out_of_ids("event ids");
    // The counter and the deque's size move together: once id 1 is entered both are 2, so the next
    // event gets id 2 and is stored in slot 2.
    unsigned int const id = next_event_id_++;
    event_ids_[event] = id;
    events_by_id_.push_back(event);
    return id;
}

EventPtr CompilableSession::uncompile_event_locked(unsigned int event) const
{
    // Slot 0 holds null, so id 0 and ids beyond the end give the same answer.
    return event < events_by_id_.size() ? events_by_id_[event] : EventPtr();
}

unsigned int CompilableSession::compile_event(EventPtr const& event)
{
    std::lock_guard<std::mutex> const lock(event_mutex_);
    return allocate_event_locked(event);
}

// Holds the lock across the whole set, so the events that are new get consecutive ids with none
// from another thread in between. Calling compile_event in the loop would lock the same mutex
// twice.
BitSet CompilableSession::compile_event_set(EventSet const& events)
{
    std::lock_guard<std::mutex> const lock(event_mutex_);
    BitSet ids;
    for (EventPtr const& event : events)
        ids.insert(allocate_event_locked(event));
    return ids;
}

EventPtr CompilableSession::uncompile_event(unsigned int event) const
{
    std::lock_guard<std::mutex> const lock(event_mutex_);
    return uncompile_event_locked(event);
}

unsigned int CompilableSession::clone_event(unsigned int event)
{
    std::lock_guard<std::mutex> const lock(event_mutex_);
    if (next_event_id_ == 0)
        out_of_ids("event ids");
    CORVANE_ASSERT(event < events_by_id_.size());
    unsigned int const id = next_event_id_++;
    // The new slot points to the same event, but event_ids_ is left alone, so compiling that event
    // still gives its first id and never a clone's.
    events_by_id_.push_back(events_by_id_[event]);
    clones_[id] = event;
    return id;
}

unsigned int CompilableSession::unclone_event(unsigned int event) const
{
    std::lock_guard<std::mutex> const lock(event_mutex_);
    // A clone may itself be cloned, so the links are followed to the end: if 9 was cloned from 7
    // and 7 from 4, then 9 gives 4. The walk ends because a clone's id is larger than the one it
    // was made from. An id that is not a clone comes back unchanged.
    for (auto found = clones_.find(event); found != clones_.end(); found = clones_.find(event))
        event = found->second;
    return event;
}

unsigned int CompilableSession::compile_proc_name(ProcessNamePtr const& name)
{
    std::lock_guard<std::mutex> const lock(name_mutex_);
    auto const found = process_name_ids_.find(name);
    if (found != process_name_ids_.end())
        return found->second;
    if (next_process_name_id_ == 0)
        out_of_ids("process-name ids");
    // Ids start at 1, leaving 0 to mean "no name" in the machine registry. The map and both deques
    // must grow together here, since the id is the index into each deque.
    unsigned int const id = next_process_name_id_++;
    process_name_ids_[name] = id;
    names_by_id_.push_back(name);
    // The NamedProcess is made once, with the id, so later requests for this name share one
    // object.
    named_processes_by_id_.push_back(new NamedProcess(id));
    return id;
}

ProcessNamePtr CompilableSession::uncompile_proc_name(unsigned int name) const
{
    std::lock_guard<std::mutex> const lock(name_mutex_);
    return name < names_by_id_.size() ? names_by_id_[name] : ProcessNamePtr();
}

boost::intrusive_ptr<NamedProcess> CompilableSession::named_process_for_proc_name(unsigned int name) const
{
    std::lock_guard<std::mutex> const lock(name_mutex_);
    return name < named_processes_by_id_.size() ? named_processes_by_id_[name] : nullptr;
}

void CompilableSession::register_machine(CompilableProcessPtr const& process, unsigned int name, SemanticModel model,
                                         MachineType type, MachinePtr const& machine,
                                         std::unique_ptr<NodeNames>& node_names, bool prioritise_safe,
                                         MachineConstructorFactory::Kind factory_kind)
{
    std::lock_guard<std::mutex> const lock(machine_mutex_);
    // Registering a machine again overwrites this record, while the try_emplace calls below keep
    // whichever machine was first entered under a key.
    MachineInformation& information = machines_[machine];
    information.name = name;
    // Takes ownership: the caller's node_names is null afterwards.
    information.node_names = std::move(node_names);
    information.type = type;
    information.semantic_model = model;
    information.process = process ? process->clone(false) : ProcessPtr();
    information.prioritise_safe = prioritise_safe;
    information.factory_kind = factory_kind;
    // Name 0 means the machine has no name, and an entry for it would make unrelated unnamed
    // machines answer to one key.
    if (name != 0)
        machines_by_name_.try_emplace(NameKey{name, model, factory_kind}, machine);
    // The cast below relies on kind 8 being a CompressedProcess. The key uses the process under
    // the compression, which is what machine_for_compression is given.
    if (process && process->kind() == 8) {
        auto const& compressed = static_cast<CompressedProcess const&>(*process);
        machines_by_compression_.try_emplace(
            CompressedMachine{compressed.argument(0), model, compressed.compression(), factory_kind}, machine);
    }
}

MachinePtr CompilableSession::machine_for_name(unsigned int name, SemanticModel model,
                                               MachineConstructorFactory::Kind factory_kind) const
{
    std::lock_guard<std::mutex> const lock(machine_mutex_);
    auto found = machines_by_name_.find(NameKey{name, model, factory_kind});
    // A machine registered under Default does not depend on the model, so it serves when none was
    // registered for the requested one. The exact model is tried first.
    if (found == machines_by_name_.end())
        found = machines_by_name_.find(NameKey{name, Default, factory_kind});
    return found == machines_by_name_.end() ? MachinePtr() : found->second;
}

MachinePtr CompilableSession::machine_for_compression(ProcessPtr const& process, SemanticModel model,
                                                      boost::intrusive_ptr<Compression> const& compression,
                                                      MachineConstructorFactory::Kind factory_kind) const
{
    std::lock_guard<std::mutex> const lock(machine_mutex_);
    // Matches this exact model, without the fallback to Default that the name lookup has. The
    // compression must not be null, as hashing the key dereferences it.
    auto const found = machines_by_compression_.find(CompressedMachine{process, model, compression, factory_kind});
    return found == machines_by_compression_.end() ? MachinePtr() : found->second;
}

std::unique_ptr<Corvane::Operator> CompilableSession::operator_to_perform_compression(
    boost::intrusive_ptr<Compression> const& compression, SemanticModel model, MachinePtr const& machine,
    Node const& root) const
{
    // Works from its arguments alone and leaves the registry untouched, so it takes no lock.
    std::unique_ptr<Corvane::Operator::Factory> const factory = compression->create_operator();
    return factory->create_operator(semantic_model_for_model(model), machine, root);
}

bool CompilableSession::machine_is_registered(MachinePtr const& machine) const
{
    std::lock_guard<std::mutex> const lock(machine_mutex_);
    return machines_.count(machine) != 0;
}

unsigned int CompilableSession::machine_name(MachinePtr const& machine) const
{
    std::lock_guard<std::mutex> const lock(machine_mutex_);
    auto const found = machines_.find(machine);
    // An unregistered machine and a registered one without a name both give 0;
    // machine_is_registered tells them apart.
    return found == machines_.end() ? 0 : found->second.name;
}

// The caller must hold machine_mutex_ and finish with the reference before releasing it. The
// getters below copy one field out while the lock is held.
CompilableSession::MachineInformation const& CompilableSession::registered_machine(MachinePtr const& machine,
                                                                                   char const* query) const
{
    auto const found = machines_.find(machine);
    if (found == machines_.end())
        panic(std::string(query) + ": the machine was never registered with the session.");
    return found->second;
}

MachineType CompilableSession::machine_type(MachinePtr const& machine) const
{
    std::lock_guard<std::mutex> const lock(machine_mutex_);
    return registered_machine(machine, "machine_type").type;
}

ProcessPtr CompilableSession::machine_process(MachinePtr const& machine) const
{
    std::lock_guard<std::mutex> const lock(machine_mutex_);
    return registered_machine(machine, "machine_process").process;
}

SemanticModel CompilableSession::machine_semantic_model(MachinePtr const& machine) const
{
    std::lock_guard<std::mutex> const lock(machine_mutex_);
    return registered_machine(machine, "machine_semantic_model").semantic_model;
}

bool CompilableSession::machine_is_prioritise_safe(MachinePtr const& machine) const
{
    std::lock_guard<std::mutex> const lock(machine_mutex_);
    return registered_machine(machine, "machine_is_prioritise_safe").prioritise_safe;
}

unsigned int CompilableSession::name_for_node(MachinePtr const& machine, Node const& node) const
{
    std::lock_guard<std::mutex> const lock(machine_mutex_);
    auto const found = machines_.find(machine);
    if (found == machines_.end())
        return 0;
    MachineInformation const& information = found->second;
    // The root stands for the whole machine, so it takes the machine's own name, which may be 0,
    // whatever the machine type.
    if (*machine->root_node() == node)
        return information.name;
    // Other states have names only in low-level machines that came with a name table. This test
    // also protects the cast to IntNode below.
    if (information.type != LowLevelMachine || !information.node_names)
        return 0;
    auto const name = information.node_names->find(static_cast<IntNode const&>(node).state());
    return name == information.node_names->end() ? 0 : name->second;
}

std::unique_ptr<ProcessExpression> CompilableSession::process_for_node(MachinePtr const& machine,
                                                                       Node const& node) const
{
    // Must come first, because machine_process stops the program for an unregistered machine. No
    // lock is held here, as each of the calls takes machine_mutex_ itself; records are never
    // erased, so the answer still holds for the next call.
    if (!machine_is_registered(machine))
        return nullptr;
    ProcessPtr const process = machine_process(machine);
    // A machine registered without a process goes on to the name lookup.
    if (process && process->kind() >= 3 && process->kind() <= 5) {
        // Kinds 3 to 5 are treated as MachineProcess, which can name the process at a node
        // directly. A null answer is not final: the search goes on by name.
        ProcessPtr const at_node = static_cast<MachineProcess const&>(*process).process_for_node(node);
        if (at_node)
            return std::make_unique<PreEvaluatedProcessExpression>(at_node);
    }
    unsigned int const name = name_for_node(machine, node);
    // Runs with no session lock held, so an implementation of process_for_name may call back into
    // the session.
    return name == 0 ? nullptr : process_for_name(name);
}

} // namespace Corvane::ProcessCompiler
