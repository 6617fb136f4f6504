#pragma once

// The half of every session that does not depend on the script language: the
// numbering of events and process names (events may be cloned: given a second
// id that stands for the same event), and the registry of the machines the
// compiler built for the session, which lets later compilations reuse them and
// front ends map a machine's states back to process names.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <google/dense_hash_map>

#include "processes/event.h"
#include "processes/named_process.h"
#include "processes/process.h"
#include "sessions/session.h"

namespace Corvane::ProcessCompiler {

// The key of a machine made by compressing a process: equal processes, models,
// compressions and factory kinds make equal keys.
struct CompressedMachine {
    boost::intrusive_ptr<Process> process;
    SemanticModel semantic_model;
    boost::intrusive_ptr<Compression> compression;
    MachineConstructorFactory::Kind factory_kind;

    bool operator==(CompressedMachine const& other) const;
    std::uint64_t hash_code() const;
};

// The base of every concrete session type. Its three mutexes (events, names,
// machines) are independent and no operation holds two of them, so every
// operation may be called from any thread at any time.
class CompilableSession : public Session {
public:
    // What the registry knows of one machine.
    struct MachineInformation {
        boost::intrusive_ptr<Process> process; // a shallow copy, or null
        unsigned int name = 0;
        MachineType type = LowLevelMachine;
        SemanticModel semantic_model = Default; // Default: the machine does not depend on the model
        std::unique_ptr<NodeNames> node_names; // which low-level states stand for named processes
        bool prioritise_safe = false;
        MachineConstructorFactory::Kind factory_kind = 0;
    };

    CompilableSession();
    ~CompilableSession() override;

    // Lookups of ids never given out give null.
    unsigned int compile_event(EventPtr const& event) override;
    BitSet compile_event_set(EventSet const& events) override;
    EventPtr uncompile_event(unsigned int event) const override;
    unsigned int clone_event(unsigned int event) override;
    unsigned int unclone_event(unsigned int event) const override;

    unsigned int compile_proc_name(ProcessNamePtr const& name) override;
    ProcessNamePtr uncompile_proc_name(unsigned int name) const override;
    boost::intrusive_ptr<NamedProcess> named_process_for_proc_name(unsigned int name) const override;

    MachinePtr machine_for_name(unsigned int name, SemanticModel model,
                                MachineConstructorFactory::Kind factory_kind) const override;
    MachinePtr machine_for_compression(ProcessPtr const& process, SemanticModel model,
                                       boost::intrusive_ptr<Compression> const& compression,
                                       MachineConstructorFactory::Kind factory_kind) const override;
    std::unique_ptr<Corvane::Operator> operator_to_perform_compression(
        boost::intrusive_ptr<Compression> const& compression, SemanticModel model, MachinePtr const& machine,
        Node const& root) const override;
    void register_machine(CompilableProcessPtr const& process, unsigned int name, SemanticModel model, MachineType type,
                          MachinePtr const& machine, std::unique_ptr<NodeNames>& node_names, bool prioritise_safe,
                          MachineConstructorFactory::Kind factory_kind) override;
    bool machine_is_registered(MachinePtr const& machine) const override;
    unsigned int machine_name(MachinePtr const& machine) const override;
    // These four stop the process when the machine was never registered.
    MachineType machine_type(MachinePtr const& machine) const override;
    ProcessPtr machine_process(MachinePtr const& machine) const override;
    SemanticModel machine_semantic_model(MachinePtr const& machine) const override;
    bool machine_is_prioritise_safe(MachinePtr const& machine) const override;
    unsigned int name_for_node(MachinePtr const& machine, Node const& node) const override;
    std::unique_ptr<ProcessExpression> process_for_node(MachinePtr const& machine, Node const& node) const override;

    // The definition of the process name, or null when it has none of its own.
    virtual std::unique_ptr<ProcessExpression> process_for_name(unsigned int name) const = 0;

protected:
    struct EventHash {
        std::size_t operator()(EventPtr const& event) const { return event ? event->hash_code() : 0; }
    };
    struct EventEqual {
        bool operator()(EventPtr const& a, EventPtr const& b) const { return a == b || (a && b && *a == *b); }
    };
    struct NameHash {
        std::size_t operator()(ProcessNamePtr const& name) const { return name ? name->hash_code() : 0; }
    };
    struct NameEqual {
        bool operator()(ProcessNamePtr const& a, ProcessNamePtr const& b) const
        {
            return a == b || (a && b && *a == *b);
        }
    };

    // The caller holds the event mutex.
    unsigned int allocate_event_locked(EventPtr const& event);
    EventPtr uncompile_event_locked(unsigned int event) const;
    // Enters the session's internal event under id 1; the concrete session's
    // constructor calls it before any event is compiled.
    void enter_tau(EventPtr const& tau);

    mutable std::mutex event_mutex_;
    google::dense_hash_map<EventPtr, unsigned int, EventHash, EventEqual> event_ids_;
    std::deque<EventPtr> events_by_id_;
    std::uint32_t next_event_id_ = 2;
    google::dense_hash_map<unsigned int, unsigned int> clones_;

    mutable std::mutex name_mutex_;
    google::dense_hash_map<ProcessNamePtr, unsigned int, NameHash, NameEqual> process_name_ids_;
    std::deque<ProcessNamePtr> names_by_id_;
    std::deque<boost::intrusive_ptr<NamedProcess>> named_processes_by_id_;
    std::uint32_t next_process_name_id_ = 1;

private:
    struct MachineAddressHash {
        std::size_t operator()(MachinePtr const& machine) const { return std::hash<Machine*>()(machine.get()); }
    };
    struct NameKey {
        unsigned int name;
        SemanticModel model;
        MachineConstructorFactory::Kind factory_kind;
        bool operator==(NameKey const& other) const = default;
    };
    struct NameKeyHash {
        std::size_t operator()(NameKey const& key) const;
    };
    struct CompressedMachineHash {
        std::size_t operator()(CompressedMachine const& key) const { return key.hash_code(); }
    };

    // The record of a registered machine; stops the process, naming the query, for any other.
    MachineInformation const& registered_machine(MachinePtr const& machine, char const* query) const;

    mutable std::mutex machine_mutex_;
    std::unordered_map<MachinePtr, MachineInformation, MachineAddressHash> machines_;
    std::unordered_map<NameKey, MachinePtr, NameKeyHash> machines_by_name_;
    std::unordered_map<CompressedMachine, MachinePtr, CompressedMachineHash> machines_by_compression_;
};

} // namespace Corvane::ProcessCompiler
