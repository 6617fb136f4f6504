#pragma once

// One state of a probe: the user walks a state space by hand, opening a state's
// outgoing transitions (an event and the successor state) one level at a time.
// The probe window shows a tree of them through the probeable model.

#include <cstddef>
#include <memory>

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "gui/divisible_node.h"

namespace Corvane {
class Canceller;
} // namespace Corvane

namespace Corvane::ProcessCompiler {
class Session;
} // namespace Corvane::ProcessCompiler

namespace Corvane::GUI {

// A QObject only so that the model can key its table of states by QPointer; no
// signals or slots of its own. Owns the successors listed in its transitions.
// No locks: the model never expands one state on two threads at once.
class Probeable : public QObject {
    Q_OBJECT

public:
    using Transitions = QList<QPair<QString, Probeable*>>;
    // First the errors, second the warnings of this state.
    using Errors = QPair<QStringList, QStringList>;

    ~Probeable() override;

    // Equal probeables have equal hash codes.
    virtual bool operator==(Probeable const& other) const = 0;
    virtual std::size_t hash_code() const = 0;
    // The text that names the state.
    virtual QString description() const = 0;
    // Empty when the state cannot be inspected.
    virtual std::unique_ptr<DivisibleNode> divisible_node() const = 0;
    // The outgoing transitions in the order found, computed on first use; a
    // cancellation of that computation passes to the caller.
    virtual Transitions const& transitions() = 0;
    virtual Errors const& errors() const = 0;
    // Observed by the long computations of this state; may be null.
    virtual void set_canceller(Canceller* canceller) = 0;
    virtual std::shared_ptr<ProcessCompiler::Session> const& session() const = 0;
};

// The model's table keys: hashed and compared through the probeables they point
// to (never null); equal when either probeable says so.
uint qHash(QPointer<Probeable> const& probeable);
bool operator==(QPointer<Probeable> const& left, QPointer<Probeable> const& right);

} // namespace Corvane::GUI
