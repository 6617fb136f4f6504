#pragma once

// The private side of assertions: the record every assertion object shares
// with its copies, the factory that wraps the process compiler's assertions,
// the conversion of the engine's progress records, and what the constructors
// over machines share.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "assertions/assertion.h"
#include "expressions/process_expression.h"
#include "api/hidden.h"
#include "api/machine.h"
#include "orvel/assertions/assertion.h"
#include "orvel/lts/semantic_model.h"
#include "refinement/assertion.h"
#include "refinement/progress.h"

namespace Orvel {
class Session;
}

namespace Orvel::LTS {
class Machine;
}

namespace Orvel::Assertions {

// One record per assertion, shared by its copies. The execute mutex runs the
// executions one at a time. The engine assertion and the counterexample list
// are published under a lock of their own, so that progress() may be polled
// from another thread while an execution assigns them; readers take copies of
// the pointers. The list is built once, when the first run completes (a
// completed engine run is never repeated), and never changes afterwards.
struct ORVEL_HIDDEN Assertion::Data {
    using CompilerSession = Corvane::ProcessCompiler::Session;
    using Counterexamples = std::vector<std::shared_ptr<Counterexample>>;

    Data(std::shared_ptr<CompilerSession> session, Corvane::ProcessCompiler::Assertion* assertion,
         std::unique_ptr<Corvane::ProcessCompiler::Assertion> owned);
    ~Data();

    // The published engine assertion; null before a compilation succeeded.
    boost::intrusive_ptr<Corvane::Assertion> engine() const;
    std::shared_ptr<Counterexamples const> counterexamples() const;

    std::shared_ptr<CompilerSession> const session;
    // The script's own assertion, or the owned one.
    Corvane::ProcessCompiler::Assertion* const compiler_assertion;
    // A parsed or machine-built assertion that nothing else keeps; it refers
    // to the session, so it goes before it.
    std::unique_ptr<Corvane::ProcessCompiler::Assertion> const owned;
    std::atomic<TaskId> root_task_id{0};
    std::mutex execute_mutex;

    mutable std::mutex published_mutex;
    boost::intrusive_ptr<Corvane::Assertion> published_engine;
    // Null until a run completed.
    std::shared_ptr<Counterexamples const> published_counterexamples;
};

// The engine machine that `pick` takes from the engine assertion (of class
// Engine, else none), as an interface machine of the record's session; empty
// before the first compilation. Waits for a running execute.
template <class Engine, class Pick>
std::shared_ptr<LTS::Machine> compiled_machine(Assertion::Data& data, Pick const& pick);

// Wraps the process compiler's assertions in the interface's classes.
class AssertionFactory {
public:
    // An interface assertion for an assertion of the compiler session's own
    // list, which the session keeps alive. The class follows the compiler's
    // kind; a kind the compiler never makes stops the process.
    static std::shared_ptr<Assertion> convert(std::shared_ptr<Corvane::ProcessCompiler::Session> const& session,
                                              Corvane::ProcessCompiler::Assertion& assertion);
    // The same for an assertion the new interface assertion takes over.
    static std::shared_ptr<Assertion> convert(std::shared_ptr<Corvane::ProcessCompiler::Session> const& session,
                                              std::unique_ptr<Corvane::ProcessCompiler::Assertion> assertion);

private:
    template <class Result>
    static std::shared_ptr<Assertion> made(std::shared_ptr<Assertion::Data> data);
    static std::shared_ptr<Assertion> made_for_kind(std::shared_ptr<Assertion::Data> data);
};

class ProgressFactory {
public:
    // A BFSRefinementProgress owning a breadth-first search's record; empty
    // for no record or one of another kind.
    static std::shared_ptr<Progress> convert(std::unique_ptr<Corvane::Progress> progress);
};

// What the constructors over machines share; each names the constructor it
// serves for its errors.
class MachineAssertionParts {
public:
    using CompilerSession = Corvane::ProcessCompiler::Session;

    MachineAssertionParts(std::shared_ptr<Session> const& session, LTS::SemanticModel model, char const* function);

    // A process expression for a machine of the session: PreconditionError for
    // a machine of another session, or one the session did not compile.
    std::unique_ptr<Corvane::ProcessCompiler::ProcessExpression> expression(
        std::shared_ptr<LTS::Machine> const& machine) const;
    // The record owning the compiler assertion, whose text and place are "<dynamic assertion>".
    std::shared_ptr<Assertion::Data> record(std::unique_ptr<Corvane::ProcessCompiler::Assertion> assertion) const;

    // The record of a check of one machine, of the compiler's class Check.
    template <class Check>
    std::shared_ptr<Assertion::Data> property_record(std::shared_ptr<LTS::Machine> const& machine) const
    {
        std::unique_ptr<Corvane::ProcessCompiler::ProcessExpression> process = expression(machine);
        return record(std::make_unique<Check>(*session_, process, model_, dynamic_text, dynamic_text));
    }

    CompilerSession& session() const { return *session_; }
    Corvane::ProcessCompiler::SemanticModel model() const { return model_; }

    static std::string const dynamic_text;

private:
    char const* function_;
    std::shared_ptr<CompilerSession> session_;
    Corvane::ProcessCompiler::SemanticModel model_;
};

template <class Engine, class Pick>
std::shared_ptr<LTS::Machine> compiled_machine(Assertion::Data& data, Pick const& pick)
{
    std::lock_guard<std::mutex> lock(data.execute_mutex);
    auto const* engine = dynamic_cast<Engine const*>(data.engine().get());
    if (engine == nullptr)
        return nullptr;
    return LTS::MachineImplementation::construct(pick(*engine), data.session);
}

} // namespace Orvel::Assertions
