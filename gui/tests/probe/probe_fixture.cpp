/*
 * Builds the sessions, probers and test doubles that the probe tests run against. The two CSPM
 * sessions are made on first use and then shared by all callers. GraphProbers over one ProbeGraph
 * read their edges, texts and failures from it and block inside it while their state is held. A
 * hold() has to precede the computation it is to stop; release(), or a cancellation followed by
 * wake(), ends the wait. The mutex guards the held sets and the waiting count, but edges, texts
 * and errors are read without it, so they must be filled before other threads start.
 */
#include "probe_fixture.h"

#include <stdexcept>

#include <QCoreApplication>
#include <QThread>

#include "errors/compiler_error.h"
#include "gui/probe/process_prober.h"
#include "runtime/cancellation.h"

namespace Corvane::GUI::Testing {

namespace {

// The two-letter channel dd lets process_of_length() reach lengths that five-character prefixes
// alone cannot.
std::string const script = "channel a, b, c, dd\n"
                           "P = a -> b -> P\n"
                           "R = P [| {a} |] RUN({a, b})\n"
                           "Two = a -> c -> STOP [] b -> c -> STOP\n"
                           "Fails = a -> STOP [] head(<>)\n";

} // namespace

std::shared_ptr<ProcessCompiler::CSP::CSPSession> const& probe_session()
{
    static std::shared_ptr<ProcessCompiler::CSP::CSPSession> const session = [] {
        auto made = std::make_shared<ProcessCompiler::CSP::CSPSession>();
        made->load_strings_as_file("main.csp", {{"main.csp", script}});
        return made;
    }();
    return session;
}

std::shared_ptr<ProcessCompiler::CSP::CSPSession> const& other_session()
{
    static std::shared_ptr<ProcessCompiler::CSP::CSPSession> const session = [] {
        auto made = std::make_shared<ProcessCompiler::CSP::CSPSession>();
        made->load_strings_as_file("other.csp", {{"other.csp", "channel x\nP = x -> P\n"}});
        return made;
    }();
    return session;
}

std::unique_ptr<Probeable> process_prober(std::string const& text, Canceller* canceller)
{
    // Evaluation happens while the prober is constructed, so an already cancelled canceller makes
    // this call throw CancelledException.
    auto const parsed = probe_session()->parse_process(text);
    return std::make_unique<ProcessProber>(probe_session(), *parsed.first, canceller);
}

boost::intrusive_ptr<Machine> compiled_machine(ProcessCompiler::Session& session, std::string const& text)
{
    return session.parse_process(text).first->evaluate_to_machine(session, ProcessCompiler::SemanticModel(1), nullptr);
}

std::string process_of_length(int length)
{
    // 5 * as + 6 * dds + 4 == length, with the fewest dd.
    int dds = 0;
    // Each dd lowers the remainder by one, so at most four are needed. For 98: 94, 88, 82 and 76
    // leave remainders, 70 does not, giving 4 dd and 14 a: 70 + 24 + 4 = 98. Every length from 24
    // up can be met.
    while ((length - 4 - 6 * dds) % 5 != 0)
        ++dds;
    int const as = (length - 4 - 6 * dds) / 5;
    std::string text;
    for (int i = 0; i < as; ++i)
        text += "a -> ";
    for (int i = 0; i < dds; ++i)
        text += "dd -> ";
    return text + "STOP";
}

std::string FailingExpression::evaluate_to_string(ProcessCompiler::Session const&, Canceller*) const
{
    fail();
}

ProcessCompiler::ProcessPtr FailingExpression::evaluate_to_process_strictly(ProcessCompiler::Compiler&) const
{
    fail();
}

ProcessCompiler::ProcessExpression::LazyResult FailingExpression::evaluate_to_process_lazily(ProcessCompiler::Session&,
                                                                                             Canceller*) const
{
    fail();
}

void FailingExpression::fail() const
{
    throw ProcessCompiler::PreFormattedError(message_);
}

bool CountingProcess::visit_transitions(ProcessCompiler::NamedProcessSource const&, TransitionVisitor const&) const
{
    // Counted before trouble() can throw, so a failed visit counts too. The visitor is never
    // called, which is how the process shows no transitions.
    ++visits_;
    trouble();
    return true;
}

bool CountingProcess::operator==(Process const& other) const
{
    trouble();
    return &other == this;
}

std::uint64_t CountingProcess::hash_code() const
{
    trouble();
    return 7;
}

ProcessCompiler::SessionPrinter& CountingProcess::pretty_print(ProcessCompiler::SessionPrinter& printer) const
{
    trouble();
    return printer << "COUNTING";
}

void CountingProcess::trouble() const
{
    // The running number tells a test which of several failures a prober kept.
    if (troubled_)
        throw ProcessCompiler::PreFormattedError("error " + std::to_string(++errors_));
}

void ProbeGraph::hold(int state, bool hashing)
{
    std::lock_guard<std::mutex> const lock(mutex_);
    (hashing ? held_hashes_ : held_).insert(state);
}

void ProbeGraph::release(int state)
{
    std::lock_guard<std::mutex> const lock(mutex_);
    held_.erase(state);
    held_hashes_.erase(state);
    changed_.notify_all();
}

void ProbeGraph::wait_while_held(std::set<int> const& held, int state, Canceller* canceller)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (held.count(state) == 0)
        return;
    // wait_for_waiting() sleeps on the same condition variable as the held computations, so the
    // new count is announced with notify_all.
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return held.count(state) == 0 || (canceller != nullptr && canceller->cancelled()); });
    --waiting_;
    // Still held here means that cancellation ended the wait. A state released in the meantime
    // continues normally, even if its canceller is cancelled.
    if (held.count(state) != 0)
        throw CancelledException();
}

void ProbeGraph::wake()
{
    // Cancelling happens outside this mutex. Taking it here keeps the notification from falling
    // between a waiter's look at its canceller and its going to sleep.
    std::lock_guard<std::mutex> const lock(mutex_);
    changed_.notify_all();
}

void ProbeGraph::wait_for_waiting(int count)
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ >= count; });
}

GraphProber::GraphProber(std::shared_ptr<ProbeGraph> graph, int state, Canceller* canceller, bool same_hash)
    : graph_(std::move(graph)), state_(state), canceller_(canceller), same_hash_(same_hash)
{}

GraphProber::~GraphProber()
{
    // A prober owns its successors, so pointers taken from transitions() die with it, down the
    // whole tree.
    for (auto const& transition : transitions_)
        delete transition.second;
}

std::size_t GraphProber::hash_code() const
{
    throw_if_strict();
    graph_->wait_while_held(graph_->held_hashes_, state_, canceller_);
    // With same_hash all states collide, and only operator== can tell them apart.
    return same_hash_ ? 0 : static_cast<std::size_t>(state_) + 1;
}

bool GraphProber::operator==(Probeable const& other) const
{
    throw_if_strict();
    auto const* prober = dynamic_cast<GraphProber const*>(&other);
    return prober != nullptr && prober->graph_ == graph_ && prober->state_ == state_;
}

void ProbeGraph::describe(int state)
{
    ++descriptions_;
    // Needs a living QCoreApplication, since instance() is dereferenced.
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        ++descriptions_on_gui_thread_;
    std::lock_guard<std::mutex> const lock(mutex_);
    auto const left = descriptions_until_failure.find(state);
    if (left == descriptions_until_failure.end())
        return;
    // With the number 2, two descriptions succeed and the third throws; the number stays at 0, so
    // later ones throw as well.
    if (left->second == 0)
        throw std::runtime_error("S" + std::to_string(state) + " cannot be printed");
    --left->second;
}

QString GraphProber::description() const
{
    throw_if_strict();
    graph_->describe(state_);
    auto const text = graph_->texts.find(state_);
    return text != graph_->texts.end() ? text->second : QStringLiteral("S%1").arg(state_);
}

std::unique_ptr<DivisibleNode> GraphProber::divisible_node() const
{
    throw_if_strict();
    return nullptr;
}

void GraphProber::throw_if_strict() const
{
    if (graph_->strict && canceller_ != nullptr)
        canceller_->throw_if_cancelled();
}

GraphProber::Transitions const& GraphProber::transitions()
{
    if (computed_)
        return transitions_;
    // Counted before the wait, so a cancelled attempt counts and its retry counts again.
    ++graph_->computations_;
    graph_->wait_while_held(graph_->held_, state_, canceller_);
    if (graph_->failing_transitions.count(state_) != 0)
        throw std::runtime_error("S" + std::to_string(state_) + " has no successors");
    // The graph's maps are only read here: other threads read them too.
    if (auto const edges = graph_->edges.find(state_); edges != graph_->edges.end())
        for (auto const& [event, target] : edges->second)
            transitions_.append({event, new GraphProber(graph_, target, canceller_, same_hash_)});
    if (auto const errors = graph_->errors.find(state_); errors != graph_->errors.end())
        errors_.first = errors->second;
    // Set last: an attempt that throws in the wait or for a failing state leaves the list empty,
    // and the next call starts afresh.
    computed_ = true;
    return transitions_;
}

std::shared_ptr<ProcessCompiler::Session> const& GraphProber::session() const
{
    static std::shared_ptr<ProcessCompiler::Session> const none;
    return none;
}

} // namespace Corvane::GUI::Testing
