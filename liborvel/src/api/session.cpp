// Sessions: loading one script, its assertions and print statements,
// evaluation of typed text, and the translation of events and machine names.

#include "api/session.h"

#include <mutex>
#include <utility>

#include "api/assertion.h"
#include "api/compiler_errors.h"
#include "api/event.h"
#include "api/hidden.h"
#include "api/machine.h"
#include "api/precondition.h"
#include "api/process_name.h"
#include "api/semantic_model.h"
#include "expressions/expression.h"
#include "expressions/process_expression.h"
#include "orvel/assertions/assertion.h"
#include "sessions/session_factory.h"

namespace Orvel {

namespace {

using CompilerSession = Corvane::ProcessCompiler::Session;
using Corvane::ProcessCompiler::SessionFactory;
using Statement = CompilerSession::InteractiveStatementResult;

// Used at construction and again after a failed load, so that a session without a script still has
// a compiler session to evaluate typed text with.
std::shared_ptr<CompilerSession> fresh_session()
{
    return SessionFactory::default_generator()->create_session();
}

} // namespace

// Location first, expression second. Both are strings, so a swapped call would compile; load_with
// passes them in this order.
PrintStatement::PrintStatement(std::string source_location, std::string expression)
    : expression_(std::move(expression)), source_location_(std::move(source_location))
{}

// The mutex guards the compiler-session pointer, the loaded flag and the
// lists. A load holds it for its whole run; every other operation only while
// it copies the pointer or reads the lists. The lists are made once, by the
// load that succeeds, and never change afterwards, so the references handed
// out stay valid and may be read without the lock.
struct ORVEL_HIDDEN Session::Data {
    // Filled aside by load_with and published whole, so a reader finds either no lists or complete
    // ones.
    struct Lists {
        std::vector<std::shared_ptr<Assertions::Assertion>> assertions;
        std::vector<PrintStatement> print_statements;
    };

    // Answers a copy of the pointer, so an operation keeps its compiler session alive and goes on
    // using it even if a load replaces the member meanwhile. The lock is gone by the time the
    // caller works with the session, so a long evaluation does not hold up other calls.
    std::shared_ptr<CompilerSession> compiler_session() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return session;
    }

    Lists const& current_lists() const
    {
        // Stands in until a load succeeds, so callers get a valid reference instead of a null one.
        // A reference taken before the load keeps pointing at this empty object and does not see
        // the lists made later; ask again after loading.
        static Lists const empty;
        std::lock_guard<std::mutex> lock(mutex);
        return lists == nullptr ? empty : *lists;
    }

    // Runs `load` (which answers the new compiler session and the warnings)
    // under the lock, then takes the new session's lists.
    template <class Load>
    std::vector<std::string> load_with(std::string const& file_name, char const* function, Load const& load)
    {
        // The mutex is not recursive, so `load` has to use the session member directly: calling
        // compiler_session() or current_lists() from inside it would lock the same mutex twice. A
        // second load waits here and then finds the flag set if the first one succeeded.
        std::lock_guard<std::mutex> lock(mutex);
        // The flag is set by a successful load alone, so after a FileLoadError another file can be
        // tried. The check stands outside the try block, so its PreconditionError is not turned
        // into a FileLoadError.
        if (loaded)
            precondition_violated(function, "only one file can be loaded into a session.");
        try {
            // Besides answering the warnings, `load` replaces the session member. It must run
            // first, because the assertions and print statements below are read from that new
            // session.
            std::vector<std::string> warnings = load();
            // Kept local until both loops are done: if converting the third of five assertions
            // throws, `lists` is still null and readers go on seeing the empty lists.
            auto made = std::make_shared<Lists>();
            auto const [first, last] = session->assertions();
            // The iterators run over pointers, hence the two dereferences. Each converted
            // assertion is given the shared session along with the compiler's object.
            for (auto assertion = first; assertion != last; ++assertion)
                made->assertions.push_back(Assertions::AssertionFactory::convert(session, **assertion));
            auto const [first_statement, last_statement] = session->print_statements();
            for (auto statement = first_statement; statement != last_statement; ++statement)
                made->print_statements.emplace_back(statement->location, statement->expression);
            // Published after the steps that can fail, together with the flag, so a loaded session
            // is one whose lists are complete.
            lists = std::move(made);
            loaded = true;
            return warnings;
        } catch (Corvane::ProcessCompiler::CompilerError const& error) {
            // `load` may already have stored a session that holds part of the script. It is
            // replaced before the error is rendered, so the text is made with the fresh session
            // and the member is usable again when FileLoadError leaves.
            session = fresh_session();
            throw FileLoadError(file_name, error.to_string(session.get(), false));
        } catch (Corvane::Exception const& error) {
            // A damaged archive, for one.
            session = fresh_session();
            throw FileLoadError(file_name, error.what());
        }
    }

    // Mutable because the const readers lock it too.
    mutable std::mutex mutex;
    bool loaded = false;
    std::shared_ptr<CompilerSession> session;
    // Null until a load succeeds, which current_lists() answers with its empty object. The pointee
    // is const, so nothing can change it through this pointer once readers hold references into
    // it.
    std::shared_ptr<Lists const> lists;
};

Session::Session() : data_(std::make_unique<Data>())
{
    // The default generator is chosen by library_init.
    require_library_initialised(FunctionText::session_constructor);
    data_->session = fresh_session();
}

// Defined here because Data is complete in this file, and the owning pointer needs the complete
// type to delete it.
Session::~Session() = default;

std::shared_ptr<Corvane::ProcessCompiler::Session> SessionAccess::compiler_session(Session const& session)
{
    return session.data_->compiler_session();
}

std::vector<std::string> Session::load_file(const std::string& file_name)
{
    return data_->load_with(file_name, FunctionText::session_load_file, [&] {
        // The factory makes a session of its own for the file, and it takes the place of the one
        // from the constructor. Events and machines obtained before the load keep the old session
        // alive, but compile_event and machine_of refuse them from now on, since they compare
        // session pointers.
        auto [loaded, warnings] = SessionFactory::load_file_into_session(file_name);
        data_->session = std::move(loaded);
        return warnings;
    });
}

std::vector<std::string> Session::load_strings_as_file(const std::string& file_name,
                                                       const std::map<std::string, std::string>& files)
{
    return data_->load_with(file_name, FunctionText::session_load_strings_as_file, [&] {
        // The contents come from `files`, yet the path still matters: it decides which kind of
        // session is made. A null answer is reported by extension, before the current session has
        // been touched.
        std::unique_ptr<CompilerSession> made = SessionFactory::create_session_for_file_path(file_name);
        if (made == nullptr)
            Corvane::ProcessCompiler::throw_no_generator(SessionFactory::extension_of(file_name));
        // Stored before the strings are loaded, because load_with reads the lists through the
        // member. If the loading then fails with a compiler or engine exception, load_with puts a
        // fresh session in its place.
        data_->session = std::move(made);
        return data_->session->load_strings_as_file(file_name, files);
    });
}

const std::vector<std::shared_ptr<Assertions::Assertion>>& Session::assertions() const
{
    return data_->current_lists().assertions;
}

const std::vector<PrintStatement>& Session::print_statements() const
{
    return data_->current_lists().print_statements;
}

Evaluator::EvaluatorResult<std::string> Session::evaluate_expression(const std::string& expression,
                                                                     Canceller* canceller)
{
    std::shared_ptr<CompilerSession> const session = data_->compiler_session();
    return compiler_checked(session.get(), canceller, [&](Corvane::Canceller* engine_canceller) {
        Statement statement = session->process_interactive_statement(expression);
        // Typed text can be another kind of statement as well: "assert P [T= Q" comes back as an
        // AssertionStatement. The kind is tested before statement.expression is used, so such text
        // ends in an InputFileError.
        if (statement.kind != Statement::ExpressionStatement)
            throw InputFileError("A malformed expression was given.");
        std::string value = statement.expression->evaluate_to_string(*session, engine_canceller);
        return Evaluator::EvaluatorResult<std::string>(std::move(statement.warnings), std::move(value));
    });
}

Evaluator::EvaluatorResult<std::shared_ptr<LTS::Machine>> Session::evaluate_process(const std::string& expression,
                                                                                    LTS::SemanticModel model,
                                                                                    Canceller* canceller)
{
    auto const compiler_model = LTS::checked_compiler_semantic_model(model, FunctionText::session_evaluate_process);
    // Default is itself a known model and passes the range check above, so it needs a test of its
    // own. A number such as 99 therefore gives a PreconditionError, while Default gives an
    // InputFileError.
    if (model == LTS::SemanticModel::Default)
        throw InputFileError("Must specify a valid model");
    std::shared_ptr<CompilerSession> const session = data_->compiler_session();
    return compiler_checked(session.get(), canceller, [&](Corvane::Canceller* engine_canceller) {
        auto [process, warnings] = session->parse_process(expression);
        Corvane::MachinePtr const machine = process->evaluate_to_machine(*session, compiler_model, engine_canceller);
        // The machine is constructed with this very session pointer, which machine_of later
        // compares to decide whether the machine belongs here.
        return Evaluator::EvaluatorResult<std::shared_ptr<LTS::Machine>>(
            std::move(warnings), LTS::MachineImplementation::construct(machine, session));
    });
}

Evaluator::EvaluatorResult<std::shared_ptr<Assertions::Assertion>> Session::parse_assertion(
    const std::string& assertion)
{
    std::shared_ptr<CompilerSession> const session = data_->compiler_session();
    // Takes no canceller: the assertion is built here but not executed.
    return compiler_checked(session.get(), nullptr, [&](Corvane::Canceller*) {
        // The prefix makes the text a script's assertion statement, so callers leave the keyword
        // out: "SPEC [T= IMPL" is processed as "assert SPEC [T= IMPL".
        Statement statement = session->process_interactive_statement("assert " + assertion);
        if (statement.kind != Statement::AssertionStatement)
            throw InputFileError("A malformed assertion was given.");
        return Evaluator::EvaluatorResult<std::shared_ptr<Assertions::Assertion>>(
            std::move(statement.warnings),
            Assertions::AssertionFactory::convert(session, std::move(statement.assertion)));
    });
}

LTS::CompiledEvent Session::compile_event(const std::shared_ptr<Evaluator::Event>& event)
{
    char const* const function = FunctionText::session_compile_event;
    if (event == nullptr)
        precondition_violated(function, missing_argument_message("event"));
    std::shared_ptr<CompilerSession> const session = data_->compiler_session();
    // Event numbers belong to one session: another's event would be interned here as a stranger.
    auto const* implementation = dynamic_cast<Evaluator::EventImplementation const*>(event.get());
    // The cast gives null for an event of some other implementation. The pointer comparison also
    // refuses an event kept from before a load, because the load has changed the compiler session.
    if (implementation == nullptr || implementation->session() != session)
        precondition_violated(function, foreign_event_message);
    return session->compile_event(implementation->compiler_object());
}

std::shared_ptr<Evaluator::Event> Session::uncompile_event(LTS::CompiledEvent event) const
{
    char const* const function = FunctionText::session_uncompile_event;
    if (event == LTS::INVALID_EVENT)
        precondition_violated(function, "cannot decompile INVALID_EVENT");
    std::shared_ptr<CompilerSession> const session = data_->compiler_session();
    boost::intrusive_ptr<Corvane::ProcessCompiler::Event> object = session->uncompile_event(event);
    // A null object means the session has no event for this number; the message carries the number
    // so the caller can trace it.
    if (object == nullptr)
        precondition_violated(function, unknown_event_message(event));
    return Evaluator::EventImplementation::construct(session, object);
}

std::vector<std::shared_ptr<Evaluator::Event>> Session::uncompile_events(
    const std::vector<LTS::CompiledEvent>& events) const
{
    std::vector<std::shared_ptr<Evaluator::Event>> uncompiled;
    uncompiled.reserve(events.size());
    // All or nothing: the first invalid or unknown number throws and the events gathered so far
    // are dropped. The error names uncompile_event, which does the checking, and an empty input
    // gives an empty list.
    for (LTS::CompiledEvent event : events)
        uncompiled.push_back(uncompile_event(event));
    return uncompiled;
}

namespace {

// The implementation of a machine of `session`; PreconditionError naming `function` otherwise.
LTS::MachineImplementation const& machine_of(std::shared_ptr<LTS::Machine> const& machine,
                                             std::shared_ptr<CompilerSession> const& session, char const* function)
{
    // Tested first because the next step dereferences the pointer.
    if (machine == nullptr)
        precondition_violated(function, missing_argument_message("machine"));
    // The reference points into *machine, so it is good for as long as the caller's shared pointer
    // keeps the machine alive.
    LTS::MachineImplementation const& implementation = LTS::MachineImplementation::from(*machine, function);
    if (implementation.compiler_session() != session)
        precondition_violated(function, foreign_machine_message);
    return implementation;
}

std::shared_ptr<Evaluator::ProcessName> process_name(std::shared_ptr<CompilerSession> const& session, unsigned int name)
{
    // Zero stands for "no name" and becomes a null pointer, not an error, so callers of
    // machine_name and machine_node_name have to test the result before printing it.
    if (name == 0)
        return nullptr;
    return Evaluator::ProcessNameImplementation::construct(session, session->uncompile_proc_name(name));
}

} // namespace

std::shared_ptr<Evaluator::ProcessName> Session::machine_name(const std::shared_ptr<LTS::Machine>& machine) const
{
    std::shared_ptr<CompilerSession> const session = data_->compiler_session();
    auto const& implementation = machine_of(machine, session, FunctionText::session_machine_name);
    return process_name(session, session->machine_name(implementation.engine_machine()));
}

std::shared_ptr<Evaluator::ProcessName> Session::machine_node_name(const std::shared_ptr<LTS::Machine>& machine,
                                                                   const std::shared_ptr<LTS::Node>& node) const
{
    char const* const function = FunctionText::session_machine_node_name;
    std::shared_ptr<CompilerSession> const session = data_->compiler_session();
    // The machine is checked before the node, so a call with both missing reports the machine.
    auto const& implementation = machine_of(machine, session, function);
    if (node == nullptr)
        precondition_violated(function, missing_argument_message("node"));
    Corvane::Node const& engine_node = implementation.engine_node(*node, function);
    return process_name(session, session->name_for_node(implementation.engine_machine(), engine_node));
}

} // namespace Orvel
