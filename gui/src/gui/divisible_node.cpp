/*
 * Builds the nodes a user unfolds and finds each node's parts when they are first asked for. A
 * constructor settles the texts and whether the node can divide; ensure_divided later runs the
 * virtual divide, which appends one level of children, and each child waits for a call of its own.
 * Machine nodes match the parts of a state to component machines by index, while process nodes
 * walk the arguments of an operator. A part that is not running becomes an off node, where the
 * unfolding ends. A cancellation inside a child's constructor is kept as a flag, which the
 * parent's divide turns back into an exception.
 */
#include "gui/divisible_node.h"

#include <algorithm>

#include <boost/pointer_cast.hpp>

#include "core/pretty_print.h"
#include "errors/compiler_error.h"
#include "processes/named_process.h"
#include "lts/machine.h"
#include "processes/process.h"
#include "runtime/cancellation.h"
#include "sessions/session.h"

namespace Corvane::GUI {

namespace {

using PrettyPrinter::detail::ProcessName;
using PrettyPrinter::detail::ProcessOperator;
using PrettyPrinter::detail::ProcessOperatorDescription;
using ProcessCompiler::CompilableProcess;
using ProcessCompiler::ProcessPtr;

// Kinds 3 to 99 count, both ends included, so 2 and 100 do not. DivisibleProcessNode::divide
// relies on this test before its static_cast to CompilableProcess, so any kind admitted here must
// belong to that class.
bool is_compilable(ProcessCompiler::Process const& process)
{
    return process.kind() >= 3 && process.kind() <= 99;
}

QString error_text(ProcessCompiler::CompilerError const& error, ProcessCompiler::Session const* session)
{
    return to_qstring(error.to_string(session, false));
}

} // namespace

DivisibleNode::DivisibleNode(QString const& short_text, QString const& long_text, QString const& title)
    : short_text_(short_text), long_text_(long_text), title_(title)
{}

DivisibleNode::~DivisibleNode() = default;

// The handler drops the children added before the cancellation: if two of five were there, a retry
// would otherwise append all five behind them.
QStringList DivisibleNode::ensure_divided(Canceller& canceller)
{
    if (divided_)
        return {};
    divided_ = true;
    try {
        return divide(canceller);
    } catch (CancelledException const&) {
        // Undivided again, so that the next attempt divides afresh.
        children_.clear();
        divided_ = false;
        return {};
    }
}

// The title is left alone, so a named process whose expansion fails still shows its name there
// while its label becomes "?".
void DivisibleNode::make_indivisible(QString const& explanation)
{
    children_.clear();
    can_divide_ = false;
    short_text_ = QStringLiteral("?");
    long_text_ = explanation;
}

// The state is cloned because the caller's node may be short-lived: divide passes parts that die
// with its local vector.
DivisibleMachineNode::DivisibleMachineNode(std::shared_ptr<ProcessCompiler::Session> const& session,
                                           boost::intrusive_ptr<Machine> const& machine, Node const& node)
    : DivisibleNode(QStringLiteral("?"), QStringLiteral("Unknown Node"), QStringLiteral("Unknown Node")),
      session_(session), machine_(machine), node_(node.clone())
{
    // Set before the registration test, so a machine the session does not know can still divide,
    // though it keeps the "Unknown Node" texts.
    can_divide_ = !machine_->component_machines().empty();
    if (!session_->machine_is_registered(machine_))
        return;

    ProcessCompiler::Session const* const printing = session_.get();
    unsigned int const node_name = session_->name_for_node(machine_, *node_);
    unsigned int const machine_name = session_->machine_name(machine_);
    ProcessPtr const process = session_->machine_process(machine_);
    auto const type = session_->machine_type(machine_);

    // A name of 0 means that there is none, for the node and for the machine alike.
    if (node_name != 0)
        title_ = qpretty_print(ProcessName{node_name}, printing, false, false, -1);
    else
        title_ = QStringLiteral("Unnamed Node");

    // A composed machine, or one not of the low-level type, is described by the operator that
    // built it; a plain state goes by its own name. With neither a process nor a name the label
    // stays "?".
    if (type != ProcessCompiler::LowLevelMachine || can_divide_) {
        if (process != nullptr) {
            short_text_ = qpretty_print(ProcessOperator{process}, printing, true, false, -1).trimmed();
            long_text_ = qpretty_print(ProcessOperatorDescription{process}, printing, true, false, -1);
        }
    } else if (node_name != 0) {
        short_text_ = title_;
        // One arg call fills both markers in a single pass, so a "%2" inside a name is not taken
        // for a marker.
        long_text_ = machine_name != 0 ?
                         QStringLiteral("%1 is a node of %2")
                             .arg(title_, qpretty_print(ProcessName{machine_name}, printing, false, false, -1)) :
                         title_;
    } else if (machine_name != 0) {
        // QString::arg replaces the lowest-numbered marker it finds, so a lone %2 is filled by
        // this first argument.
        long_text_ =
            QStringLiteral("A node of %2").arg(qpretty_print(ProcessName{machine_name}, printing, false, false, -1));
    }
}

DivisibleMachineNode::~DivisibleMachineNode() = default;

QStringList DivisibleMachineNode::divide(Canceller&)
{
    std::unique_ptr<std::vector<std::unique_ptr<Node>>> const parts = machine_->divide_node(*node_);
    std::vector<boost::intrusive_ptr<Machine>> const components = machine_->component_machines();
    if (parts == nullptr || components.empty())
        return {};
    // A machine that answers with fewer parts than components leaves the rest out.
    std::size_t const count = std::min(parts->size(), components.size());
    // A null part still takes its place, so child i belongs to component i: parts a, null, b give
    // a machine node, an off node and a machine node.
    for (std::size_t i = 0; i < count; ++i) {
        if ((*parts)[i] != nullptr)
            children_.push_back(std::make_unique<DivisibleMachineNode>(session_, components[i], *(*parts)[i]));
        else
            children_.push_back(std::make_unique<DivisibleOffNode>());
    }
    return {};
}

DivisibleProcessNode::DivisibleProcessNode(std::shared_ptr<ProcessCompiler::Session> const& session,
                                           std::shared_ptr<ProcessCompiler::LazyProcess::Context> const& context,
                                           boost::intrusive_ptr<ProcessCompiler::Process> const& process)
    : DivisibleNode(QStringLiteral("?"), QStringLiteral("Unknown Node"), QStringLiteral("Unknown Node")),
      session_(session), context_(context), process_(process)
{
    ProcessCompiler::Session const* const printing = session_.get();
    try {
        // The lazy wrapper is replaced before any test of the kind, so the rest of the class works
        // on the expanded process. It sits inside the try because the expansion may fail or be
        // cancelled.
        if (process_->kind() == ProcessCompiler::LazyProcessKind)
            process_ = static_cast<ProcessCompiler::LazyProcess const&>(*process_).inner_process();

        // A process that is neither named nor compilable leaves here with the initial "?" texts
        // and cannot divide.
        if (process_->kind() != ProcessCompiler::NamedProcessKind) {
            if (is_compilable(*process_)) {
                short_text_ = qpretty_print(ProcessOperator{process_}, printing, true, false, -1).trimmed();
                long_text_ = qpretty_print(ProcessOperatorDescription{process_}, printing, true, false, -1);
                can_divide_ = true;
            }
            return;
        }

        unsigned int const name = static_cast<ProcessCompiler::NamedProcess const&>(*process_).name();
        title_ = qpretty_print(ProcessName{name}, printing, false, false, -1);
        // A missing context, an unknown name and a definition of another class all end as a null
        // pointer here, and so as a leaf that shows just its name.
        auto const definition = boost::dynamic_pointer_cast<CompilableProcess>(
            context_ != nullptr ? context_->process_for_name(name) : ProcessPtr());
        // With argument states off, off the count is 0 and the node stays a leaf; with on, off it
        // is 1 and the node divides into a process node and an off node.
        if (definition != nullptr && on_argument_count(definition) != 0) {
            short_text_ = title_;
            long_text_ = qpretty_print(ProcessOperatorDescription{definition}, printing, true, false, -1);
            can_divide_ = true;
            // From here on the node stands for the definition, so that divide walks the
            // definition's arguments. The label and title keep the name.
            process_ = definition;
        } else {
            short_text_ = title_;
            long_text_ = title_;
        }
    } catch (ProcessCompiler::CompilerError const& error) {
        make_indivisible(error_text(error, printing));
    } catch (CancelledException const& cancelled) {
        make_indivisible(QString::fromUtf8(cancelled.what()));
        // A flag rather than an exception, because a root has no parent to catch one: it stays as
        // a "?" node, whereas a parent's divide reads the flag and gives up its whole division.
        construction_cancelled_ = true;
    }
}

// children_ belongs to the base class, so without the explicit clearing it would be destroyed
// after this node's process_, context_ and session_.
DivisibleProcessNode::~DivisibleProcessNode()
{
    // The children and the process before the context that their lazy parts belong to.
    children_.clear();
    process_.reset();
}

QStringList DivisibleProcessNode::divide(Canceller&)
{
    if (!is_compilable(*process_))
        return {};
    ProcessCompiler::Session const* const printing = session_.get();
    auto const& operator_process = static_cast<CompilableProcess const&>(*process_);
    for (unsigned int i = 0; i < operator_process.argument_count(); ++i) {
        ProcessPtr const& argument = operator_process.argument(i);
        if (operator_process.process_state(i)) {
            auto child = std::make_unique<DivisibleProcessNode>(session_, context_, argument);
            // Throwing drops this child, and ensure_divided then clears the siblings made before
            // it.
            if (child->construction_cancelled_)
                throw CancelledException();
            children_.push_back(std::move(child));
            continue;
        }
        // An argument that is off is printed, not built as a node. A compiler error while printing
        // becomes the text, so the remaining arguments still get their children.
        QString text;
        try {
            text = qpretty_print(argument, printing, false, false, -1);
        } catch (ProcessCompiler::CompilerError const& error) {
            text = error_text(error, printing);
        }
        children_.push_back(std::make_unique<DivisibleOffNode>(text));
    }
    return {};
}

DivisibleOffNode::DivisibleOffNode()
    : DivisibleOffNode(QStringLiteral("This component is currently turned off (i.e. is inactive)."))
{}

// can_divide_ keeps its default of false, so the graphics item offers no "+" for an off node.
DivisibleOffNode::DivisibleOffNode(QString const& long_text)
    : DivisibleNode(QStringLiteral("Off"), long_text, QStringLiteral("Off Node"))
{}

QStringList DivisibleOffNode::divide(Canceller&)
{
    return {};
}

// The process must not be null; the constructor above tests its definition before calling.
unsigned int on_argument_count(boost::intrusive_ptr<ProcessCompiler::CompilableProcess> const& process)
{
    unsigned int count = 0;
    for (unsigned int i = 0; i < process->argument_count(); ++i)
        if (process->process_state(i))
            ++count;
    return count;
}

} // namespace Corvane::GUI
