#pragma once

// A state of a compiled machine: its transitions are the machine's afters of the node.

#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "gui/probe/probeable.h"

namespace Corvane {
class Machine;
class Node;
} // namespace Corvane

namespace Corvane::GUI {

class MachineProber : public Probeable {
    Q_OBJECT

public:
    // Clones the node; nothing is computed.
    MachineProber(std::shared_ptr<ProcessCompiler::Session> const& session,
                  boost::intrusive_ptr<Machine> const& machine, Node const& node);
    ~MachineProber() override;

    // The state of a machine node: a process prober when the session knows the
    // process that the node stands for, else a machine prober. A cancellation of
    // evaluating that process passes to the caller.
    static std::unique_ptr<Probeable> new_probeable(std::shared_ptr<ProcessCompiler::Session> const& session,
                                                    boost::intrusive_ptr<Machine> const& machine, Node const& node,
                                                    Canceller* canceller);

    bool operator==(Probeable const& other) const override;
    std::size_t hash_code() const override;
    QString description() const override;
    std::unique_ptr<DivisibleNode> divisible_node() const override;
    Transitions const& transitions() override;
    Errors const& errors() const override { return errors_; }
    void set_canceller(Canceller* canceller) override { canceller_ = canceller; }
    std::shared_ptr<ProcessCompiler::Session> const& session() const override { return session_; }

    // Fills the transitions; a cancellation leaves none and the prober not computed.
    void compute_transitions();

private:
    void clear_transitions();

    std::shared_ptr<ProcessCompiler::Session> session_;
    boost::intrusive_ptr<Machine> machine_;
    std::unique_ptr<Node> node_;
    bool computed_ = false;
    Transitions transitions_;
    Errors errors_;
    Canceller* canceller_ = nullptr;
};

} // namespace Corvane::GUI
