// Assertions: the record, execution and results shared by every kind, the
// factory over the process compiler's assertions, progress records, and what
// the constructors over machines share.

#include "api/assertion.h"

#include <utility>

#include "api/compiler_errors.h"
#include "api/counterexample.h"
#include "api/hidden.h"
#include "api/machine.h"
#include "api/precondition.h"
#include "api/progress.h"
#include "api/semantic_model.h"
#include "api/session.h"
#include "orvel/assertions/bfs_refinement_progress.h"
#include "orvel/assertions/counterexample/counterexample.h"
#include "orvel/assertions/deadlock_free_assertion.h"
#include "orvel/assertions/deterministic_assertion.h"
#include "orvel/assertions/divergence_free_assertion.h"
#include "orvel/assertions/has_trace_assertion.h"
#include "orvel/assertions/negated_assertion.h"
#include "orvel/assertions/refinement_assertion.h"
#include "assertions/assertion_strategy.h"
#include "processes/machine_process.h"
#include "refinement/bfs_progress.h"
#include "runtime/fatal_error.h"
#include "runtime/task.h"

namespace Orvel::Assertions {

namespace CP = Corvane::ProcessCompiler;

// Runs a compiled check and publishes its results while other threads may be asking for them. Each
// public assertion is a thin object over one Data record, which ties it to a compiler assertion
// and its session. The factory or a constructor over machines fills the record; execute then
// compiles the engine assertion, publishes it, runs it and publishes the converted
// counterexamples. The execute mutex serialises whole runs, while the published mutex is held just
// long enough to read or replace a pointer, so queries need not wait for a search.
Assertion::Data::Data(std::shared_ptr<CompilerSession> session, CP::Assertion* assertion,
                      std::unique_ptr<CP::Assertion> owned_assertion)
    : session(std::move(session)), compiler_assertion(assertion), owned(std::move(owned_assertion))
{}

Assertion::Data::~Data() = default;

// Answers with a counted reference copied under the lock, so the caller's engine stays valid after
// the lock is released.
boost::intrusive_ptr<Corvane::Assertion> Assertion::Data::engine() const
{
    std::lock_guard<std::mutex> lock(published_mutex);
    return published_engine;
}

std::shared_ptr<Assertion::Data::Counterexamples const> Assertion::Data::counterexamples() const
{
    std::lock_guard<std::mutex> lock(published_mutex);
    return published_counterexamples;
}

Assertion::Assertion() = default;

Assertion::~Assertion() = default;

namespace {

// The engine assertion, compiled on the first call.
boost::intrusive_ptr<Corvane::Assertion> compiled(Assertion::Data& data, Corvane::Task* task, Canceller* canceller)
{
    // Relies on the caller holding execute_mutex; otherwise two threads could both find no engine
    // and compile twice. If compilation throws, nothing is published and the next execute compiles
    // again.
    boost::intrusive_ptr<Corvane::Assertion> engine = data.engine();
    if (engine != nullptr)
        return engine;
    engine = compiler_checked(data.session.get(), canceller, [&](Corvane::Canceller* engine_canceller) {
        return data.compiler_assertion->compile(task, engine_canceller);
    });
    // Taken only after compile has returned: holding it during a long compilation would block
    // progress() and the other queries.
    std::lock_guard<std::mutex> lock(data.published_mutex);
    data.published_engine = engine;
    return engine;
}

// The interface's counterexamples of a completed run, in the engine's order.
std::shared_ptr<Assertion::Data::Counterexamples const> converted_counterexamples(
    Assertion::Data const& data, boost::intrusive_ptr<Corvane::Assertion> const& engine)
{
    // One origin, naming the engine assertion and the session, is shared by the whole list.
    auto const origin = std::make_shared<CheckOrigin const>(CheckOrigin{engine, data.session});
    auto list = std::make_shared<Assertion::Data::Counterexamples>();
    for (auto const& counterexample : engine->counterexamples())
        list->push_back(CounterexampleFactory::construct(*counterexample, origin));
    return list;
}

// The published engine assertion; PreconditionError naming `function` before there is one.
boost::intrusive_ptr<Corvane::Assertion> executed_engine(Assertion::Data const& data, char const* function)
{
    // The test is for a published engine, which compiled() stores before the run begins; it does
    // not tell whether a run has completed.
    boost::intrusive_ptr<Corvane::Assertion> engine = data.engine();
    if (engine == nullptr)
        precondition_violated(function, "execute() must be called first.");
    return engine;
}

} // namespace

void Assertion::execute(Canceller* canceller)
{
    // The task below must reach the proxy monitor that library_init installs.
    require_library_initialised(FunctionText::assertion_execute);
    Data& data = *data_;
    // A second execute of the same assertion waits here, then reuses the engine and any list the
    // first one published.
    std::lock_guard<std::mutex> lock(data.execute_mutex);
    Corvane::AutoFinishingTask task(new Corvane::Task("Checking " + to_string(), nullptr, false));
    // Stored before compilation starts, so root_task_id() can name the task while the check is
    // still running. Each execute makes a new task and replaces the number.
    data.root_task_id = ProxyTaskMonitor::instance().task_id(task.task());
    boost::intrusive_ptr<Corvane::Assertion> const engine = compiled(data, task.task(), canceller);
    compiler_checked(data.session.get(), canceller,
                     [&](Corvane::Canceller* engine_canceller) { engine->execute(task.task(), engine_canceller); });
    // A completed run is never repeated, so its counterexamples are converted once.
    if (!engine->executed() || data.counterexamples() != nullptr)
        return;
    // Converted before published_mutex is taken, so readers wait only for the pointer to be moved
    // in. That mutex is not recursive, and data.counterexamples() locks it too, so the call above
    // must stay outside this lock.
    auto list = converted_counterexamples(data, engine);
    std::lock_guard<std::mutex> published(data.published_mutex);
    data.published_counterexamples = std::move(list);
}

bool Assertion::passed() const
{
    return executed_engine(*data_, FunctionText::assertion_passed)->passed();
}

const std::vector<std::shared_ptr<Counterexample>>& Assertion::counterexamples() const
{
    // Stands in until a completed run has published its list. A reference to it stays empty after
    // a later execute, so callers must ask again then.
    static Data::Counterexamples const none;
    executed_engine(*data_, FunctionText::assertion_counterexamples);
    // A published list lives as long as the record and never changes.
    std::shared_ptr<Data::Counterexamples const> const list = data_->counterexamples();
    return list == nullptr ? none : *list;
}

std::shared_ptr<Progress> Assertion::progress() const
{
    // Reads the engine without execute_mutex, which lets another thread ask during a run. No
    // engine yet is an ordinary null answer here, not a PreconditionError as in passed().
    boost::intrusive_ptr<Corvane::Assertion> const engine = data_->engine();
    if (engine == nullptr)
        return nullptr;
    return ProgressFactory::convert(engine->progress());
}

std::string Assertion::to_string() const
{
    return data_->compiler_assertion->to_string(Corvane::PrettyPrinter::NullState{}, false);
}

TaskId Assertion::root_task_id() const
{
    return data_->root_task_id;
}

template <class Result>
std::shared_ptr<Assertion> AssertionFactory::made(std::shared_ptr<Assertion::Data> data)
{
    // Uses new because the assertion classes keep their default constructors protected and
    // befriend this factory; make_shared would construct from code without that access.
    std::shared_ptr<Result> assertion(new Result());
    static_cast<Assertion&>(*assertion).data_ = std::move(data);
    return assertion;
}

std::shared_ptr<Assertion> AssertionFactory::made_for_kind(std::shared_ptr<Assertion::Data> data)
{
    // The compiler's kind number picks the public class: kind 4, for example, becomes a
    // RefinementAssertion. A number without a case ends in the panic, so a new compiler kind needs
    // its own case here.
    switch (data->compiler_assertion->kind()) {
    case 1: return made<DeadlockFreeAssertion>(std::move(data));
    case 2: return made<DeterministicAssertion>(std::move(data));
    case 3: return made<DivergenceFreeAssertion>(std::move(data));
    case 4: return made<RefinementAssertion>(std::move(data));
    case 5: return made<HasTraceAssertion>(std::move(data));
    case 11: return made<NegatedAssertion>(std::move(data));
    default: Corvane::panic("Unknown assertion kind.");
    }
}

std::shared_ptr<Assertion> AssertionFactory::convert(std::shared_ptr<CP::Session> const& session,
                                                     CP::Assertion& assertion)
{
    // The record only borrows this assertion: its owner is null, so the assertion must outlive the
    // record.
    return made_for_kind(std::make_shared<Assertion::Data>(session, &assertion, nullptr));
}

std::shared_ptr<Assertion> AssertionFactory::convert(std::shared_ptr<CP::Session> const& session,
                                                     std::unique_ptr<CP::Assertion> assertion)
{
    CP::Assertion* const pointer = assertion.get();
    // Here the record owns the assertion, and the plain pointer refers to that same object.
    return made_for_kind(std::make_shared<Assertion::Data>(session, pointer, std::move(assertion)));
}

Progress::Progress() = default;
Progress::~Progress() = default;

// Defined ahead of the constructor and destructor below because a unique_ptr can destroy its Data
// only where the type is complete.
struct ORVEL_HIDDEN BFSRefinementProgress::Data {
    std::unique_ptr<Corvane::BFSProgress> progress;
};

BFSRefinementProgress::BFSRefinementProgress(std::unique_ptr<Data> data) : data_(std::move(data))
{}
BFSRefinementProgress::~BFSRefinementProgress() = default;

std::uint64_t BFSRefinementProgress::plys() const
{
    return data_->progress->current_ply();
}

std::uint64_t BFSRefinementProgress::state_pairs_count() const
{
    return data_->progress->visited_states();
}

std::uint64_t BFSRefinementProgress::transition_count() const
{
    return data_->progress->visited_transitions();
}

std::shared_ptr<Progress> ProgressFactory::convert(std::unique_ptr<Corvane::Progress> progress)
{
    // Kind 0 is the one converted, and this test is what justifies the unchecked static_cast
    // below. A caller of progress() therefore gets null for other kinds too, not just before
    // compilation.
    if (progress == nullptr || progress->kind() != 0)
        return nullptr;
    auto data = std::make_unique<BFSRefinementProgress::Data>();
    // Ownership is released only once the new holder exists, so a failed allocation above leaves
    // the progress with its first owner.
    data->progress.reset(static_cast<Corvane::BFSProgress*>(progress.release()));
    return std::shared_ptr<Progress>(new BFSRefinementProgress(std::move(data)));
}

std::string const MachineAssertionParts::dynamic_text = "<dynamic assertion>";

MachineAssertionParts::MachineAssertionParts(std::shared_ptr<Session> const& session, LTS::SemanticModel model,
                                             char const* function)
    : function_(function)
{
    // The session is tested before it is dereferenced, and the model after it; machines are
    // checked later, in expression().
    if (session == nullptr)
        precondition_violated(function, missing_argument_message("session"));
    session_ = SessionAccess::compiler_session(*session);
    model_ = LTS::checked_compiler_semantic_model(model, function);
}

std::unique_ptr<CP::ProcessExpression> MachineAssertionParts::expression(
    std::shared_ptr<LTS::Machine> const& machine) const
{
    if (machine == nullptr)
        precondition_violated(function_, missing_argument_message("machine"));
    // Passing function_ on lets an error name the public constructor the program called. The
    // session comparison follows because, say, event 2 can be one event in this session and a
    // different one in another.
    LTS::MachineImplementation const& implementation = LTS::MachineImplementation::from(*machine, function_);
    // Event numbers are the session's own: another session's machine would be checked over strangers.
    if (implementation.compiler_session() != session_)
        precondition_violated(function_, foreign_machine_message);
    Corvane::MachinePtr const& engine = implementation.engine_machine();
    // The process stands for the machine as the session compiled it.
    if (!session_->machine_is_registered(engine))
        precondition_violated(function_, unregistered_machine_message);
    return std::make_unique<CP::PreEvaluatedProcessExpression>(new CP::MachineProcess(engine, *session_));
}

// Builds just the record, without made_for_kind: a public constructor has already settled the
// class. It stores the same session_ that the machines were checked against.
std::shared_ptr<Assertion::Data> MachineAssertionParts::record(std::unique_ptr<CP::Assertion> assertion) const
{
    CP::Assertion* const pointer = assertion.get();
    return std::make_shared<Assertion::Data>(session_, pointer, std::move(assertion));
}

} // namespace Orvel::Assertions
