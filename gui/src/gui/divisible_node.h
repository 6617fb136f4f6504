#pragma once

// Divisible nodes: one state of a compiled machine, or one process of the compiler, that a user takes
// apart. A state of a composed machine consists of its components' states, a process built by an operator
// of its argument processes. Each node has a short label, a long explanation and a title, and, once
// divided, the nodes of its parts. The node inspector draws them as a tree that unfolds on click; the
// probe window and the debugger's node panel make them.

#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include <boost/intrusive_ptr.hpp>

#include "lts/node.h"
#include "processes/lazy_process.h"

namespace Corvane {
class Canceller;
class Machine;
} // namespace Corvane

namespace Corvane::ProcessCompiler {
class CompilableProcess;
class Process;
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

// GUI thread only once built (the probeables may build a root on another thread). A node owns its
// children; texts never change after construction.
class DivisibleNode {
public:
    DivisibleNode(QString const& short_text, QString const& long_text, QString const& title);
    DivisibleNode(DivisibleNode const&) = delete;
    DivisibleNode& operator=(DivisibleNode const&) = delete;
    virtual ~DivisibleNode();

    std::vector<std::unique_ptr<DivisibleNode>> const& child_processes() const { return children_; }
    bool can_divide() const { return can_divide_; }
    bool divided() const { return divided_; }
    QString const& short_text() const { return short_text_; }
    QString const& long_text() const { return long_text_; }
    QString const& title() const { return title_; }

    // Divides the node the first time (the children are added then) and returns the division's messages
    // (none so far); later calls do nothing and return an empty list. A division that is cancelled leaves
    // the node undivided and without children, so that a later call tries again.
    QStringList ensure_divided(Canceller& canceller);

protected:
    // Adds the children. May throw CancelledException (the division is then undone).
    virtual QStringList divide(Canceller& canceller) = 0;
    // Turns the node into one that cannot divide: label "?", the explanation as its long text.
    void make_indivisible(QString const& explanation);

    std::vector<std::unique_ptr<DivisibleNode>> children_;
    bool can_divide_ = false;
    bool divided_ = false;
    QString short_text_;
    QString long_text_;
    QString title_;
};

// A state of a machine; it divides into the states of the machine's components.
class DivisibleMachineNode : public DivisibleNode {
public:
    DivisibleMachineNode(std::shared_ptr<ProcessCompiler::Session> const& session,
                         boost::intrusive_ptr<Machine> const& machine, Node const& node);
    ~DivisibleMachineNode() override;

protected:
    QStringList divide(Canceller& canceller) override;

private:
    std::shared_ptr<ProcessCompiler::Session> session_;
    boost::intrusive_ptr<Machine> machine_;
    std::unique_ptr<Node> node_;
};

// A process of the compiler; an operator's process divides into its arguments, a named process into the
// arguments of its definition when the definition starts some of them at once. Building and dividing may
// expand lazy processes; nothing escapes: an expansion that fails with an error of the script (or is
// cancelled) makes a node that cannot divide, labelled "?", whose long text is the error, and a
// cancellation while dividing leaves the parent undivided, so that a later attempt expands again.
class DivisibleProcessNode : public DivisibleNode {
public:
    DivisibleProcessNode(std::shared_ptr<ProcessCompiler::Session> const& session,
                         std::shared_ptr<ProcessCompiler::LazyProcess::Context> const& context,
                         boost::intrusive_ptr<ProcessCompiler::Process> const& process);
    ~DivisibleProcessNode() override;

protected:
    QStringList divide(Canceller& canceller) override;

private:
    std::shared_ptr<ProcessCompiler::Session> session_;
    std::shared_ptr<ProcessCompiler::LazyProcess::Context> context_;
    boost::intrusive_ptr<ProcessCompiler::Process> process_;
    // Set when an expansion was cancelled while the node was built: the parent's division is undone.
    bool construction_cancelled_ = false;
};

// A component that is switched off (not yet started, or no longer running).
class DivisibleOffNode : public DivisibleNode {
public:
    DivisibleOffNode();
    explicit DivisibleOffNode(QString const& long_text);

protected:
    QStringList divide(Canceller& canceller) override;
};

// The number of the process's arguments that run from the start (are "on").
unsigned int on_argument_count(boost::intrusive_ptr<ProcessCompiler::CompilableProcess> const& process);

} // namespace Corvane::GUI
