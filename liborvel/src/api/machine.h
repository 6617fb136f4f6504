#pragma once

// The one implementation of Orvel::LTS::Machine and Orvel::LTS::Node: an
// engine machine, and an engine node together with the engine machine it is a
// state of. Other parts of liborvel wrap the engine's machines and nodes with
// construct and reach them again through from.

#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "lts/machine.h"
#include "lts/node.h"
#include "orvel/lts/machine.h"
#include "orvel/lts/node.h"

namespace Corvane::ProcessCompiler {
class Session;
}

namespace Orvel::LTS {

// Holds the only copy of its engine node and a reference to the node's engine
// machine. Immutable.
class NodeImplementation final : public Node {
public:
    // Adopts the engine node; an absent node gives an empty pointer.
    static std::shared_ptr<Node> construct(boost::intrusive_ptr<Corvane::Machine> const& machine,
                                           std::unique_ptr<Corvane::Node> node);
    // Wraps a clone of the engine node; null gives an empty pointer.
    static std::shared_ptr<Node> construct(boost::intrusive_ptr<Corvane::Machine> const& machine,
                                           Corvane::Node const* node);
    // Adopts each engine node of the list, in order.
    static std::vector<std::shared_ptr<Node>> construct(boost::intrusive_ptr<Corvane::Machine> const& machine,
                                                        std::vector<std::unique_ptr<Corvane::Node>> nodes);

    NodeImplementation(boost::intrusive_ptr<Corvane::Machine> machine, std::unique_ptr<Corvane::Node> node);
    ~NodeImplementation() override;

    // False for nodes of different engine machines, and for nodes not made by liborvel.
    bool operator==(const Node& other) const override;
    bool operator!=(const Node& other) const override;
    std::uint64_t hash_code() const override;

    Corvane::Node const& engine_node() const { return *node_; }
    Corvane::Machine const& engine_machine() const { return *machine_; }

private:
    boost::intrusive_ptr<Corvane::Machine> const machine_;
    std::unique_ptr<Corvane::Node> const node_;
};

// Holds one reference to an engine machine, which is read-only once built:
// any thread may call any operation. A machine that came from a session
// (evaluated, compiled for an assertion, or the machine of a behaviour) also
// holds a share of that compiler session: its events are numbered there, so
// only that session may name it or check it.
class MachineImplementation final : public Machine {
public:
    using CompilerSession = Corvane::ProcessCompiler::Session;

    // Null gives an empty pointer. `session` is the compiler session the
    // machine came from, null for none.
    static std::shared_ptr<Machine> construct(boost::intrusive_ptr<Corvane::Machine> const& machine,
                                              std::shared_ptr<CompilerSession> session = nullptr);
    // The implementation behind an interface machine; PreconditionError naming
    // `function` for a machine that liborvel did not make.
    static MachineImplementation const& from(const Machine& machine, char const* function);

    MachineImplementation(boost::intrusive_ptr<Corvane::Machine> machine, std::shared_ptr<CompilerSession> session);
    ~MachineImplementation() override;

    std::shared_ptr<Node> root_node() const override;
    std::vector<CompiledEvent> initials(const Node& node) const override;
    std::vector<std::shared_ptr<Node>> afters(const Node& node, CompiledEvent event) const override;
    std::vector<std::vector<CompiledEvent>> minimal_acceptances(const Node& node) const override;
    std::vector<Transition> transitions(const Node& node) const override;
    bool is_divergent(const Node& node, Canceller* canceller) const override;
    std::vector<CompiledEvent> alphabet(bool include_tau) const override;
    bool is_explicitly_divergent(const Node& node) const override;
    bool has_divergence_labellings() const override;
    bool has_minimal_acceptance_labellings() const override;

    boost::intrusive_ptr<Corvane::Machine> const& engine_machine() const { return machine_; }
    // The compiler session the machine came from; null for none.
    std::shared_ptr<CompilerSession> const& compiler_session() const { return session_; }
    // The engine node of a node of this machine; PreconditionError naming
    // `function` for a node of another machine.
    Corvane::Node const& engine_node(const Node& node, char const* function) const;

private:
    std::shared_ptr<CompilerSession> const session_;
    boost::intrusive_ptr<Corvane::Machine> const machine_;
};

} // namespace Orvel::LTS
