#include "gui/divisible_node.h"

#include "lts/machine.h"
#include "processes/process.h"
#include "runtime/cancellation.h"
#include "sessions/session.h"

namespace Corvane::GUI {

DivisibleNode::DivisibleNode(QString const& short_text, QString const& long_text, QString const& title)
    : short_text_(short_text), long_text_(long_text), title_(title)
{}

DivisibleNode::~DivisibleNode() = default;

QStringList DivisibleNode::ensure_divided(Canceller& canceller)
{
    if (divided_)
        return {};
    divided_ = true;
    return divide(canceller);
}

DivisibleMachineNode::DivisibleMachineNode(std::shared_ptr<ProcessCompiler::Session> const& session,
                                           boost::intrusive_ptr<Machine> const& machine, Node const& node)
    : DivisibleNode(QStringLiteral("?"), QStringLiteral("Unknown Node"), QStringLiteral("Unknown Node")),
      session_(session), machine_(machine), node_(node.clone())
{}

DivisibleMachineNode::~DivisibleMachineNode() = default;

QStringList DivisibleMachineNode::divide(Canceller&)
{
    return {};
}

DivisibleProcessNode::DivisibleProcessNode(std::shared_ptr<ProcessCompiler::Session> const& session,
                                           std::shared_ptr<ProcessCompiler::LazyProcess::Context> const& context,
                                           boost::intrusive_ptr<ProcessCompiler::Process> const& process)
    : DivisibleNode(QStringLiteral("?"), QStringLiteral("Unknown Node"), QStringLiteral("Unknown Node")),
      session_(session), context_(context), process_(process)
{}

DivisibleProcessNode::~DivisibleProcessNode() = default;

QStringList DivisibleProcessNode::divide(Canceller&)
{
    return {};
}

DivisibleOffNode::DivisibleOffNode()
    : DivisibleOffNode(QStringLiteral("This component is currently turned off (i.e. is inactive)."))
{}

DivisibleOffNode::DivisibleOffNode(QString const& long_text)
    : DivisibleNode(QStringLiteral("Off"), long_text, QStringLiteral("Off Node"))
{}

QStringList DivisibleOffNode::divide(Canceller&)
{
    return {};
}

unsigned int on_argument_count(boost::intrusive_ptr<ProcessCompiler::CompilableProcess> const& process)
{
    unsigned int count = 0;
    for (unsigned int i = 0; i < process->argument_count(); ++i)
        if (process->process_state(i))
            ++count;
    return count;
}

} // namespace Corvane::GUI
