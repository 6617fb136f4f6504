// Entry points of the bridge: the type of an expression, the bound names and process names, the process
// of a name, parsing a process, interactive statements, evaluation to a printed value, a process, an
// event set or an event, the whole-graph and one-level conversions of a process, and the operands of a
// process.
#include <string>
#include <variant>
#include <vector>

#include "cspm/flat_interface.h"
#include "native/assertion_conversion.h"
#include "native/evaluator_configuration.h"
#include "native/graph_construction.h"
#include "native/marshalling.h"
#include "native/native_session.h"
#include "native/process_conversion.h"
#include "scriptfront/evaluation/environment.h"
#include "scriptfront/evaluation/evaluator.h"
#include "scriptfront/evaluation/value_printer.h"
#include "scriptfront/names/renamer.h"
#include "scriptfront/processes/loaded_script.h"
#include "scriptfront/processes/process.h"
#include "scriptfront/syntax/doc.h"
#include "scriptfront/syntax/parser.h"
#include "scriptfront/types/type_checker.h"

namespace Corvane::CSPMBridge {
namespace {

using ScriptFront::CancellationFlag;
using ScriptFront::FrontEndError;
using ScriptFront::Value;

using Evaluation = std::function<void(SessionAction&, const CancellationFlag*)>;

// Runs `evaluation` in the session's evaluator, abandoned when `canceller` fires. True when it ran to its
// end (the outputs may then be written), false when it was abandoned.
bool evaluateCancellably(SessionAction& action, void* canceller, const Evaluation& evaluation)
{
    // Written on the evaluating side and read after allowCancellation returns; it stays false
    // unless the line after runEvaluation is reached.
    bool done = false;
    allowCancellation(action, canceller, [&](SessionAction& work, const CancellationFlag* flag) {
        // The flag goes to two places: the evaluator, which can stop on it, and the evaluation
        // itself, which may hand it to work of its own, as the whole-graph conversion does.
        ScriptFront::runEvaluation(
            work.getSession().evaluator, [&] { evaluation(work, flag); }, flag);
        done = true;
    });
    return done;
}

// The value a handle stands for: a value handle's value, or the value of an expression handle's
// expression in the session's current state (not yet evaluated).
Value valueOf(SessionAction& action, cspm_handle handle)
{
    // The stored type decides: a handle to a Core is an expression, and anything else is read as a
    // value. The null test must come first, because the type is read through the pointer.
    const ScriptFront::StableHandle* stable = asStableHandle(handle);
    if (stable && *stable->type == typeid(ScriptFront::Core))
        return ScriptFront::evaluateExp(action, ScriptFront::readStableHandle<ScriptFront::Core>(stable).get());
    return readValueHandle(handle);
}

// The evaluated value of a handle, which must be of the form `isForm` tells.
Value evaluatedAs(SessionAction& action, cspm_handle handle, bool (*isForm)(const Value&), const char* form)
{
    // The form can only be told from an evaluated value, so it is forced first. That can take long
    // or fail, which is why the callers do this inside evaluateCancellably.
    Value value = valueOf(action, handle).forced();
    if (!isForm(value))
        throw FrontEndError::panic("Expected " + std::string(form) + ", but the expression's value is " +
                                   ScriptFront::printValueSafely(value));
    return value;
}

// Looks at the kind only, so callers pass a value that is already forced.
bool isSet(const Value& value)
{
    return value.kind() == ScriptFront::ValueKind::Set;
}

// The count is written after the array, so a failed allocation leaves both outputs unchanged.
void writeTexts(const std::vector<std::string>& texts, cspm_char*** array, uint32_t* count)
{
    *array = newTextArray(texts);
    *count = static_cast<uint32_t>(texts.size());
}

// Shared by the name listings: runs `query` on the session's state and writes the names it gives.
void writeNames(cspm_handle session, cspm_char*** names, uint32_t* count,
                const std::function<std::vector<std::string>(const ScriptFront::Session&)>& query)
{
    runSessionNoErrors(session, [&](SessionAction& action) {
        writeTexts(query(action.getSession()), names, count);
        // A listing has no way to hand warnings to its caller, so the record is emptied and a
        // later call does not find them there.
        action.record().warnings.clear();
    });
}

// A set prints as its elements, in the set's order, filled into lines between braces.
std::string printedValue(const Value& value)
{
    // Only the outer value is forced here, to choose between the two ways of printing.
    Value forced = value.forced();
    if (!isSet(forced))
        return ScriptFront::prettyPrint(forced).render();
    std::vector<ScriptFront::Doc> elements;
    for (const Value& element : ScriptFront::setElements(forced, {}))
        elements.push_back(ScriptFront::prettyPrint(element));
    return ("{" + ScriptFront::commaList(elements).nest(1).group() + "}").render();
}

// Takes the statement through parsing, renaming, type checking and desugaring, each step using the
// result of the one before. The desugared form then picks the kind: 0 for an expression, 1 for an
// assertion, 2 for declarations. Just one of `assertion` and `value` is written, and neither for
// declarations.
void writeKindOfStatement(SessionAction& action, void* context, const std::string& text, int32_t* kind,
                          void** assertion, cspm_handle* value)
{
    ScriptFront::InteractiveStmt statement = ScriptFront::parseInteractiveStmt(text);
    statement = ScriptFront::renameInteractiveStmt(action, statement);
    statement = ScriptFront::typeCheckInteractiveStmt(action, statement);
    ScriptFront::DesugaredStmt desugared = ScriptFront::desugarInteractiveStmt(action, statement);
    if (auto* expression = std::get_if<const ScriptFront::Core*>(&desugared.form)) {
        *value = valueHandle(ScriptFront::evaluateExp(action, *expression));
        *kind = 0;
    } else if (auto* asserted = std::get_if<ScriptFront::AssertionPtr>(&desugared.form)) {
        *assertion = convertAssertion(context, *ScriptFront::desugarAssertion(action, *asserted));
        *kind = 1;
    } else {
        // The only form left is a list of declarations; std::get would throw on another. They are
        // evaluated for their effect on the session, so there is no output besides the kind.
        ScriptFront::evaluateDecl(action, std::get<std::vector<ScriptFront::DeclPtr>>(desugared.form));
        *kind = 2;
    }
}

} // namespace
} // namespace Corvane::CSPMBridge

using namespace Corvane::CSPMBridge;

extern "C" {

// Gives the type as text without evaluating the expression. A parse, renaming or type error leaves
// *type unwritten.
cspm_status cspm_session_expression_type(cspm_handle session, const cspm_char* expression, cspm_char** type)
{
    return exported("cspm_session_expression_type", [&] {
        return runSession(session, [&](SessionAction& action) {
            ScriptFront::ExprPtr parsed = ScriptFront::parseExpression(readText(expression));
            // Names are resolved against the session first, as the type is inferred from the
            // renamed expression.
            ScriptFront::ExprPtr renamed = ScriptFront::renameExpression(action, parsed);
            ScriptFront::TypePtr inferred = ScriptFront::typeOfExp(action, renamed);
            *type = newText(ScriptFront::prettyTypeOf(inferred).render());
        });
    });
}

void cspm_session_bound_names(cspm_handle session, cspm_char*** names, uint32_t* count)
{
    exported("cspm_session_bound_names", [&] {
        writeNames(session, names, count, [](const ScriptFront::Session& s) {
            std::vector<std::string> texts;
            // Only the text of each bound name is passed on.
            for (const ScriptFront::BoundName& name : ScriptFront::getBoundNames(s))
                texts.push_back(name.text);
            return texts;
        });
    });
}

void cspm_session_bound_process_names(cspm_handle session, uint32_t include_functions, cspm_char*** names,
                                      uint32_t* count)
{
    exported("cspm_session_bound_process_names", [&] {
        writeNames(session, names, count, [&](const ScriptFront::Session& s) {
            // Any nonzero include_functions counts as true.
            return ScriptFront::boundProcessNames(s, include_functions != 0);
        });
    });
}

// When the name stands for no process, *process is left as it was and no error is raised. A caller
// that needs to tell the cases apart must set *process beforehand.
cspm_status cspm_process_for_name(cspm_handle session, cspm_handle name, cspm_handle* process)
{
    return exported("cspm_process_for_name", [&] {
        return runSession(session, [&](SessionAction& action) {
            Value nameValue = readValueHandle(name);
            std::optional<Value> found;
            // No cancellation flag is passed, so this lookup runs to its end.
            ScriptFront::runEvaluation(action.getSession().evaluator,
                                       [&] { found = ScriptFront::maybeProcessNameToProcess(nameValue); });
            if (found)
                *process = valueHandle(*found);
        });
    });
}

// Makes a process value from text. The expression must have the process type; one of another type
// is refused before it is desugared.
cspm_status cspm_session_parse_process(cspm_handle session, const cspm_char* expression, cspm_handle* process)
{
    return exported("cspm_session_parse_process", [&] {
        return runSession(session, [&](SessionAction& action) {
            ScriptFront::ExprPtr parsed = ScriptFront::parseExpression(readText(expression));
            ScriptFront::ExprPtr renamed = ScriptFront::renameExpression(action, parsed);
            // Checked against the process type rather than inferred, so an expression such as a
            // number fails here and never reaches evaluateExp.
            ScriptFront::ensureExpressionIsOfType(action, ScriptFront::TProc(), renamed);
            const ScriptFront::Core* code = ScriptFront::desugarExpression(action, *renamed);
            *process = valueHandle(ScriptFront::evaluateExp(action, code));
        });
    });
}

// The CSPM session comes first here and the bridge's session second, the reverse of the assertion
// entry point. On success *kind tells which output to read: 0 for *expression, 1 for *assertion, 2
// for neither.
cspm_status cspm_session_process_interactive_statement(void* csp_session, cspm_handle session,
                                                       const cspm_char* statement, int32_t* kind, void** assertion,
                                                       cspm_handle* expression)
{
    return exported("cspm_session_process_interactive_statement", [&] {
        return runSession(session, [&](SessionAction& action) {
            // Outputs are written only when the whole statement succeeded.
            int32_t madeKind = -1;
            // Collected in locals, because a throw from any stage must skip the writes below. The
            // initial kind of -1 never reaches the caller: the helper either sets a kind or
            // throws.
            void* madeAssertion = nullptr;
            cspm_handle madeValue = nullptr;
            writeKindOfStatement(action, csp_session, readText(statement), &madeKind, &madeAssertion, &madeValue);
            // Only the output that matches the kind is touched; the other keeps what the caller
            // had in it.
            if (madeKind == 0)
                *expression = madeValue;
            if (madeKind == 1)
                *assertion = madeAssertion;
            *kind = madeKind;
        });
    });
}

// Indexes count from 0 in the order of cspm_file_get_print_statements, since both use the same
// list of the file last loaded. The handle holds the statement's value, which is evaluated when it
// is used, for instance by printing it.
cspm_status cspm_session_evaluate_print_statement(cspm_handle session, uint32_t index, cspm_handle* value)
{
    return exported("cspm_session_evaluate_print_statement", [&] {
        return runSession(session, [&](SessionAction& action) {
            const std::optional<ScriptFront::Session>& file = action.record().currentFile;
            // The test for a file comes first so that an empty optional is not read. With three
            // print statements the valid indexes are 0 to 2.
            if (!file || index >= ScriptFront::allPrintStatementsInFile(*file).size())
                throw ScriptFront::FrontEndError::panic("There is no print statement " + std::to_string(index) +
                                                        " in the file last loaded");
            *value =
                valueHandle(ScriptFront::evaluateExp(action, ScriptFront::allPrintStatementsInFile(*file)[index].code));
        });
    });
}

// Takes a value handle or an expression handle. If the canceller fires, *text is not written.
cspm_status cspm_session_thread_evaluate_value(cspm_handle thread, cspm_handle expression, void* canceller,
                                               cspm_char** text)
{
    return exported("cspm_session_thread_evaluate_value", [&] {
        return runSessionThread(thread, [&](SessionAction& action) {
            std::string printed;
            if (evaluateCancellably(action, canceller, [&](SessionAction& work, const CancellationFlag*) {
                    // Printing happens inside the evaluation as well, since it forces the value
                    // and goes through a set's elements.
                    printed = printedValue(valueOf(work, expression));
                }))
                *text = newText(printed);
        });
    });
}

// Gives a new handle to an evaluated process. A value of another form is an error that shows the
// value, while cancellation leaves *process unwritten.
cspm_status cspm_session_thread_evaluate_expression_to_process(cspm_handle thread, cspm_handle expression,
                                                               void* canceller, cspm_handle* process)
{
    return exported("cspm_session_thread_evaluate_expression_to_process", [&] {
        return runSessionThread(thread, [&](SessionAction& action) {
            // Declared outside the evaluation so that the handle is made only once the evaluation
            // has run to its end.
            Value value;
            if (evaluateCancellably(action, canceller, [&](SessionAction& work, const CancellationFlag*) {
                    value = evaluatedAs(work, expression, &ScriptFront::isProcess, "a process");
                }))
                *process = valueHandle(value);
        });
    });
}

// The elements come out in the set's own order, each turned into an event object. If one cannot be
// turned, the call fails and no output is written; after cancellation the outputs are untouched
// too.
cspm_status cspm_session_evaluate_expression_to_event_set(cspm_handle thread, cspm_handle expression, void* canceller,
                                                          void*** events, uint32_t* count)
{
    return exported("cspm_session_evaluate_expression_to_event_set", [&] {
        return runSessionThread(thread, [&](SessionAction& action) {
            std::vector<void*> objects;
            if (!evaluateCancellably(action, canceller, [&](SessionAction& work, const CancellationFlag*) {
                    Value set = evaluatedAs(work, expression, &isSet, "a set");
                    // Going through the elements and looking up their events are part of the
                    // cancellable work, so a large set can be abandoned midway.
                    for (const Value& element : ScriptFront::setElements(set, {}))
                        objects.push_back(work.cEventForValue(element));
                }))
                return;
            // The result is copied into an array of its own because the vector's memory ends with
            // this call.
            void** array = newArray<void*>(objects.size());
            std::copy(objects.begin(), objects.end(), array);
            *events = array;
            *count = static_cast<uint32_t>(objects.size());
        });
    });
}

// As for an event set, but for one value, with no test of its form here: cEventForValue receives
// whatever the handle stands for.
cspm_status cspm_session_evaluate_expression_to_event(cspm_handle thread, cspm_handle expression, void* canceller,
                                                      void** event)
{
    return exported("cspm_session_evaluate_expression_to_event", [&] {
        return runSessionThread(thread, [&](SessionAction& action) {
            void* object = nullptr;
            if (evaluateCancellably(action, canceller, [&](SessionAction& work, const CancellationFlag*) {
                    object = work.cEventForValue(valueOf(work, expression));
                }))
                *event = object;
        });
    });
}

// Converts a process and all it leads to, and gives the root object. The process handle is used up
// by this call, whatever the outcome of the conversion, so the caller must not use or release it
// again.
cspm_status cspm_session_thread_recursively_construct_process(cspm_handle thread, void* csp_session, void* compiler,
                                                              void* task, cspm_handle process, void* canceller,
                                                              void** result)
{
    return exported("cspm_session_thread_recursively_construct_process", [&] {
        return runSessionThread(thread, [&](SessionAction& action) {
            Value value = readValueHandle(process);
            // The value was read into a local first, which keeps the process at hand for the
            // conversion after its handle is gone.
            ScriptFront::releaseStableHandle(asStableHandle(process));
            void* root = nullptr;
            if (evaluateCancellably(action, canceller, [&](SessionAction& work, const CancellationFlag* flag) {
                    GraphConstructionInput input;
                    input.session = csp_session;
                    input.compiler = compiler;
                    input.task = task;
                    input.process = value;
                    // A pointer and not a copy: the workers share this record. It stays valid
                    // because recursivelyConstructProcess joins them before it returns or throws.
                    input.record = &work.record();
                    input.environment = work.getSession().evaluator;
                    // The construction polls this flag while it waits for its workers, about every
                    // 20 milliseconds, and stops them when it is raised.
                    input.cancellation = flag;
                    // An upper limit: the construction clamps it to 1 to 8, so a setting of 16
                    // gives at most 8 workers, and it starts with one.
                    input.workers = evaluatorConfiguration().workerThreads;
                    // Kept in a local until the evaluation has ended. If the construction fails or
                    // is cancelled, it frees the root itself and throws, so *result is not
                    // written.
                    root = recursivelyConstructProcess(input);
                }))
                *result = root;
        });
    });
}

// Converts one level of the process only. Its handle is just read, so unlike in the recursive
// conversion it stays valid for the caller.
cspm_status cspm_session_thread_construct_process_top_level(cspm_handle thread, void* csp_session, cspm_handle process,
                                                            void* canceller, void** result)
{
    return exported("cspm_session_thread_construct_process_top_level", [&] {
        return runSessionThread(thread, [&](SessionAction& action) {
            Value value = readValueHandle(process);
            evaluateCancellably(action, canceller, [&](SessionAction& work, const CancellationFlag*) {
                // The object reaches the caller through the hand-over callback, which writes
                // *result directly; that is why the answer of evaluateCancellably is not needed
                // here.
                constructProcessTopLevel(
                    csp_session, value, [&](void* made) { *result = made; }, work.record());
            });
        });
    });
}

// Gives a new value handle for each operand, in operand order. The handle passed in is not
// released, and a cancelled call writes neither output.
cspm_status cspm_session_thread_process_get_arguments(cspm_handle thread, cspm_handle process, void* canceller,
                                                      cspm_handle** arguments, uint32_t* count)
{
    return exported("cspm_session_thread_process_get_arguments", [&] {
        return runSessionThread(thread, [&](SessionAction& action) {
            Value value = readValueHandle(process);
            std::vector<Value> operands;
            if (!evaluateCancellably(action, canceller, [&](SessionAction&, const CancellationFlag*) {
                    operands = ScriptFront::processOperands(value);
                }))
                return;
            // Sized after the evaluation, when the number of operands is known; a process without
            // operands gives a count of 0.
            cspm_handle* array = newArray<cspm_handle>(operands.size());
            for (size_t i = 0; i < operands.size(); ++i)
                array[i] = valueHandle(operands[i]);
            *arguments = array;
            *count = static_cast<uint32_t>(operands.size());
        });
    });
}

} // extern "C"
