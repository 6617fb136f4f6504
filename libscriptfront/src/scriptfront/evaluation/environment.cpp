/*
 * Ties desugaring and evaluation together for files, declarations, expressions and assertions.
 * Binding declarations fills a new environment snapshot, and the overloads that take a monad read
 * the session's current snapshot and types, then store the new snapshot back for later calls to
 * build on. Expressions are turned into core code against the current snapshot, and evaluateExp
 * makes a value of that code, usually a thunk. The work of forcing, listing or printing such a
 * value goes through runEvaluation, which runs it on an evaluation thread and sorts its failures
 * into front-end errors.
 */
#include "scriptfront/evaluation/environment.h"

#include <system_error>

#include "scriptfront/evaluation/desugar.h"
#include "scriptfront/evaluation/evaluator.h"
#include "scriptfront/evaluation/value_printer.h"
#include "scriptfront/syntax/large_stack.h"
#include "scriptfront/types/type_checker.h"

namespace ScriptFront {

DesugaredFile desugarFile(const std::vector<DeclPtr>& decls)
{
    // The tree is kept as it is; names are resolved against the environment the file is bound in.
    return DesugaredFile{decls};
}

namespace {

// The types of bindings: those of `local` first, then the session's.
BindingTypes bindingTypes(const TypeEnvironment* types, std::map<uint64_t, TypePtr> local = {})
{
    // An empty function tells the desugarer there are no types, so it makes no process
    // definitions.
    if (!types)
        return {};
    // `types` is captured as a bare pointer and must outlive the desugarer that holds this
    // function, while `local` is moved in and owned by it.
    return [types, local = std::move(local)](const BindingPtr& binding) -> TypePtr {
        auto found = local.find(binding->id);
        if (found != local.end())
            return found->second;
        auto global = types->types.find(binding->id);
        if (global != types->types.end())
            return global->second;
        // Let-bound definitions are the last resort; a binding found in none of the three maps
        // gives null, meaning its type is unknown.
        auto let = types->localTypes.find(binding->id);
        return let == types->localTypes.end() ? nullptr : let->second;
    };
}

// Fills `next` in place and returns it as the finished snapshot, so the caller must pass an
// environment that nobody else is reading yet.
EnvironmentPtr bind(std::shared_ptr<EvaluatorEnvironment> next, const std::vector<DeclPtr>& decls,
                    const TypeEnvironment* types)
{
    for (const DeclPtr& d : decls)
        CodeStore::keep(d); // modules and instances keep pointing into the tree
    Desugarer desugarer(*next, bindingTypes(types));
    desugarer.bindTopLevel(decls);
    return next;
}

} // namespace

EnvironmentPtr evaluateFile(const EnvironmentPtr& environment, const DesugaredFile& file, const TypeEnvironment* types)
{
    // A file starts afresh: its names are its own (the previous file's values stay valid).
    auto next = std::const_pointer_cast<EvaluatorEnvironment>(newEvaluatorEnvironment(environment->options));
    // Desugaring recurses per level of nesting: it runs on a stack made for the deepest the parser accepts.
    return callOnLargeStack([&] { return bind(next, file.decls, types); });
}

EnvironmentPtr evaluateDecl(const EnvironmentPtr& environment, const std::vector<DeclPtr>& decls,
                            const TypeEnvironment* types)
{
    // Works on a copy, so earlier names stay visible to the new declarations while holders of the
    // old snapshot keep it as it was.
    auto next = std::make_shared<EvaluatorEnvironment>(*environment);
    // The copy brings along the print statements and assertions of earlier input; without
    // clearing, they would show up again as if `decls` had made them.
    next->printStatements.clear();
    next->assertions.clear();
    return bind(next, decls, types);
}

const Core* desugarExpression(const EnvironmentPtr& environment, const Expr& expr, const TypeEnvironment* types)
{
    // The desugarer only reads the environment for an expression.
    Desugarer desugarer(const_cast<EvaluatorEnvironment&>(*environment), bindingTypes(types));
    return desugarer.expression(expr);
}

Value evaluateExp(const EnvironmentPtr&, const Core* code)
{
    // A constant needs no evaluation, so no thunk is made for it. Other code is wrapped with a
    // null frame, since top-level code has no enclosing frame to read slots from.
    if (code->op == Core::Op::Const)
        return code->constant;
    return makeExprThunk(code, Ref<Frame>());
}

namespace {

void setEvaluator(CSPMMonad& monad, EnvironmentPtr environment)
{
    Session session = monad.getSession();
    session.evaluator = std::move(environment);
    monad.setSession(std::move(session));
}

} // namespace

void evaluateFile(CSPMMonad& monad, const DesugaredFile& file)
{
    const Session& session = monad.getSession();
    // The new snapshot is complete before the session is touched: if binding throws, the session
    // keeps its previous evaluator.
    setEvaluator(monad, evaluateFile(session.evaluator, file, session.types.get()));
}

void evaluateDecl(CSPMMonad& monad, const std::vector<DeclPtr>& decls)
{
    const Session& session = monad.getSession();
    setEvaluator(monad, evaluateDecl(session.evaluator, decls, session.types.get()));
}

const Core* desugarExpression(CSPMMonad& monad, const Expr& expr)
{
    // The session's types do not hold those of the expression's own let-bound definitions.
    const Session& session = monad.getSession();
    Desugarer desugarer(const_cast<EvaluatorEnvironment&>(*session.evaluator),
                        bindingTypes(session.types.get(), typesOfLocalDefinitions(session, expr)));
    return desugarer.expression(expr);
}

CompiledAssertionPtr desugarAssertion(CSPMMonad& monad, const AssertionPtr& assertion)
{
    const Session& session = monad.getSession();
    Desugarer desugarer(const_cast<EvaluatorEnvironment&>(*session.evaluator),
                        bindingTypes(session.types.get(), typesOfLocalDefinitions(session, assertion)));
    return desugarer.assertion(assertion);
}

Value evaluateExp(CSPMMonad& monad, const Core* code)
{
    return evaluateExp(monad.getSession().evaluator, code);
}

DesugaredStmt desugarInteractiveStmt(CSPMMonad& monad, const InteractiveStmt& stmt)
{
    if (auto* e = std::get_if<ExprPtr>(&stmt.form))
        return DesugaredStmt{desugarExpression(monad, **e)};
    if (auto* a = std::get_if<AssertionPtr>(&stmt.form))
        return DesugaredStmt{*a};
    // Declarations pass through undesugared, as do assertions above; binding them needs a new
    // snapshot, which evaluateDecl makes.
    return DesugaredStmt{std::get<std::vector<DeclPtr>>(stmt.form)};
}

// The order of the handlers matters. Front-end errors and cancellation are rethrown unchanged
// first, as the later handlers would turn them into panics. Then bad_alloc and system_error come
// before their base std::exception. For example, a system_error with
// resource_unavailable_try_again becomes an out-of-memory error, while one with another code
// becomes a panic carrying its text.
void convertExceptionsToPanics(const std::function<void()>& f)
{
    try {
        f();
    } catch (const FrontEndError&) {
        throw;
    } catch (const EvaluationCancelled&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw FrontEndError::outOfMemory("Out of memory during evaluation");
    } catch (const std::system_error& e) {
        // The one that threads fail with when there is no room for their stacks.
        if (e.code() == std::errc::resource_unavailable_try_again)
            throw FrontEndError::outOfMemory("Out of memory during evaluation: could not start a thread");
        throw FrontEndError::panic(e.what());
    } catch (const std::exception& e) {
        throw FrontEndError::panic(e.what());
    } catch (...) {
        throw FrontEndError::panic("Unknown failure during evaluation");
    }
}

void runEvaluation(const EnvironmentPtr& environment, const std::function<void()>& f,
                   const CancellationFlag* cancellation)
{
    // The conversion wraps `f` inside the callable, so exceptions are already translated when they
    // leave it on the evaluation thread.
    runOnEvaluationThread([&] { convertExceptionsToPanics(f); }, cancellation, environment->options.recordStackTraces,
                          environment->options.evaluationStackSize);
}

Value evaluateFully(const EnvironmentPtr& environment, const Value& value, const CancellationFlag* cancellation)
{
    Value result;
    // The callback writes to a local through a reference, here and in the two functions below, so
    // runEvaluation must not return before the callback has ended.
    runEvaluation(
        environment, [&] { result = deepForce(value); }, cancellation);
    return result;
}

std::vector<Value> toList(const EnvironmentPtr& environment, const Value& set, const CancellationFlag* cancellation)
{
    std::vector<Value> result;
    runEvaluation(
        environment, [&] { result = setElements(set, {}); }, cancellation);
    return result;
}

std::string printEvaluated(const EnvironmentPtr& environment, const Value& value, const CancellationFlag* cancellation)
{
    std::string result;
    // Rendering happens inside the callback too, so a failure while building the text is converted
    // like any other.
    runEvaluation(
        environment, [&] { result = prettyPrint(value).render(); }, cancellation);
    return result;
}

} // namespace ScriptFront
