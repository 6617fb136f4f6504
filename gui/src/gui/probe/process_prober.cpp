/*
 * Wraps one lazily evaluated process so that it can be compared, described and expanded step by
 * step. The first constructor evaluates an expression into a process and its context;
 * transitions() then computes the successors on demand, and each successor becomes a prober of its
 * own over the same session and context. Compiler errors caught on the way end up in errors_, and
 * once one is there divisible_node() gives null and transitions() starts no computation.
 */
#include "gui/probe/process_prober.h"

#include "core/pretty_print.h"
#include "errors/compiler_error.h"
#include "expressions/process_expression.h"
#include "gui/divisible_node.h"

namespace Corvane::GUI {

namespace {

using ProcessCompiler::NamedProcessSource;
using ProcessCompiler::ProcessPtr;

// For a process evaluated without a context: it names none of its own.
class NoNames : public NamedProcessSource {
public:
    ProcessPtr process_for_name(unsigned int) const override { return nullptr; }
};

NoNames const no_names;

// Texts longer than this are printed in full rather than under the budget.
constexpr std::int32_t description_budget = 100;

} // namespace

ProcessProber::ProcessProber(std::shared_ptr<ProcessCompiler::Session> const& session,
                             ProcessCompiler::ProcessExpression const& expression, Canceller* canceller)
    : session_(session)
{
    try {
        ProcessCompiler::ProcessExpression::LazyResult result =
            expression.evaluate_to_process_lazily(*session_, canceller);
        context_ = std::move(result.first);
        process_ = std::move(result.second);
    } catch (ProcessCompiler::CompilerError const& error) {
        process_.reset();
        context_.reset();
        record_error(error);
    }
}

ProcessProber::ProcessProber(std::shared_ptr<ProcessCompiler::Session> const& session,
                             boost::intrusive_ptr<ProcessCompiler::Process> const& process,
                             std::shared_ptr<ProcessCompiler::LazyProcess::Context> const& context)
    : session_(session), process_(process), context_(context)
{}

ProcessProber::~ProcessProber()
{
    // The successors and the process before the context their lazy parts use.
    clear_transitions();
    // Done by hand because members are destroyed in reverse order of declaration, which would
    // release context_ before process_.
    process_.reset();
}

bool ProcessProber::operator==(Probeable const& other) const
{
    auto const* prober = dynamic_cast<ProcessProber const*>(&other);
    if (prober == nullptr || !process_ || !prober->process_)
        return false;
    try {
        return *process_ == *prober->process_;
    } catch (ProcessCompiler::CompilerError const& error) {
        // The error is recorded on this prober alone, not on the other one, and from then on it
        // holds back the operations that test errors_.
        record_error(error);
        return false;
    }
}

std::size_t ProcessProber::hash_code() const
{
    if (!process_)
        return 0;
    try {
        return static_cast<std::size_t>(process_->hash_code());
    } catch (ProcessCompiler::CompilerError const& error) {
        record_error(error);
        return 0;
    }
}

QString ProcessProber::description() const
{
    if (!process_)
        return QString();
    try {
        QString const text = qpretty_print<SessionState>(process_, session_.get(), false, false, description_budget);
        // A text of 99 characters is returned as it stands; one of 100 may have been cut by the
        // budget and is printed again with -1.
        if (text.size() > description_budget - 1)
            return qpretty_print<SessionState>(process_, session_.get(), false, false, -1);
        return text;
    } catch (ProcessCompiler::CompilerError const& error) {
        record_error(error);
        return QString();
    }
}

std::unique_ptr<DivisibleNode> ProcessProber::divisible_node() const
{
    if (!errors_.first.isEmpty() || !process_)
        return nullptr;
    return std::make_unique<DivisibleProcessNode>(session_, context_, process_);
}

ProcessProber::Transitions const& ProcessProber::transitions()
{
    if (errors_.first.isEmpty() && !computed_)
        compute_transitions();
    return transitions_;
}

void ProcessProber::set_canceller(Canceller* canceller)
{
    // Parent and successors hold this same context, so the canceller set here reaches all of them.
    if (context_)
        context_->set_canceller(canceller);
}

void ProcessProber::compute_transitions()
{
    clear_transitions();
    if (!process_)
        return;
    // The cast gives both arms the base type, so the reference binds to an existing object and
    // nothing is copied.
    NamedProcessSource const& names = context_ ? static_cast<NamedProcessSource const&>(*context_) : no_names;
    try {
        process_->visit_transitions(names, [this](unsigned int event, ProcessPtr const& successor) {
            // The unique_ptr guards the new prober while the event is printed, which may throw.
            // After release() the list owns it and clear_transitions() deletes it.
            auto prober = std::make_unique<ProcessProber>(session_, successor, context_);
            QString const text =
                qpretty_print<SessionState>(PrettyPrinter::detail::Event{event}, session_.get(), false, false, -1);
            transitions_.append({text, prober.release()});
            return true;
        });
    } catch (ProcessCompiler::CompilerError const& error) {
        // The visit can fail after some successors were appended, so the partial list is dropped.
        clear_transitions();
        record_error(error);
        computed_ = true;
        return;
    } catch (...) {
        // A cancelled computation keeps nothing and is done again in full next time.
        clear_transitions();
        throw;
    }
    computed_ = true;
}

void ProcessProber::record_error(ProcessCompiler::CompilerError const& error) const
{
    if (errors_.first.isEmpty())
        errors_.first.append(to_qstring(error.to_string(session_.get(), false)));
}

void ProcessProber::clear_transitions()
{
    // The list holds plain pointers, so clearing it alone would leak the successors.
    for (auto const& transition : transitions_)
        delete transition.second;
    transitions_.clear();
}

} // namespace Corvane::GUI
