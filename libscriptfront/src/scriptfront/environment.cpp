/*
 * Binds desugared declarations into evaluator environments and runs evaluations against them.
 * Binding never changes the environment it is given: it fills a new one and returns it, and the
 * overloads taking a monad store that in the session. Expressions become code, then a constant or
 * a thunk, and the real work happens later inside runEvaluation, which moves it to an evaluation
 * thread and turns stray exceptions into front-end errors.
 */
#include "scriptfront/environment.h"

#include "scriptfront/desugar.h"
#include "scriptfront/evaluator.h"
#include "scriptfront/value_printer.h"

namespace ScriptFront {

// A name whose slot exists but is still missing a value is reported like an unknown name.
std::optional<Value> EvaluatorEnvironment::lookup(const std::string& name) const
{
    auto it = globals.find(name);
    if (it == globals.end() || it->second.isMissing())
        return std::nullopt;
    return it->second;
}

EnvironmentPtr newEvaluatorEnvironment(const EvaluatorOptions& options)
{
    auto env = std::make_shared<EvaluatorEnvironment>();
    env->options = options;
    // No channels yet: Events is empty.
    static const EventUniverse noChannels;
    // The environment holds a plain pointer, so the empty universe is static and outlives each
    // environment that uses it.
    env->events = &noChannels;
    env->eventsSet = makeSpecialSet(SetValue::Form::Events);
    // The Events set has its own pointer to the universe, which must agree with env->events.
    const_cast<SetValue&>(env->eventsSet.as<SetValue>()).events = &noChannels;
    return env;
}

DesugaredFile desugarFile(const std::vector<DeclPtr>& decls)
{
    // The tree is kept as it is; names are resolved against the environment the file is bound in.
    return DesugaredFile{decls};
}

namespace {

// The environment is writable only while it is being filled; callers get it back as a pointer to
// const.
EnvironmentPtr bind(std::shared_ptr<EvaluatorEnvironment> next, const std::vector<DeclPtr>& decls)
{
    for (const DeclPtr& d : decls)
        CodeStore::keep(d); // modules and instances keep pointing into the tree
    Desugarer desugarer(*next);
    desugarer.bindTopLevel(decls);
    return next;
}

} // namespace

// Only the options carry over from the old environment.
EnvironmentPtr evaluateFile(const EnvironmentPtr& environment, const DesugaredFile& file)
{
    // A file starts afresh: its names are its own (the previous file's values stay valid).
    auto next = std::const_pointer_cast<EvaluatorEnvironment>(newEvaluatorEnvironment(environment->options));
    return bind(next, file.decls);
}

// Works on a copy, so earlier bindings stay visible and holders of the old environment see no
// change. Earlier print statements are dropped from the copy.
EnvironmentPtr evaluateDecl(const EnvironmentPtr& environment, const std::vector<DeclPtr>& decls)
{
    auto next = std::make_shared<EvaluatorEnvironment>(*environment);
    next->printStatements.clear();
    return bind(next, decls);
}

const Core* desugarExpression(const EnvironmentPtr& environment, const Expr& expr)
{
    // The desugarer only reads the environment for an expression.
    Desugarer desugarer(const_cast<EvaluatorEnvironment&>(*environment));
    return desugarer.expression(expr);
}

// Evaluates nothing itself: a constant is returned directly, other code as a thunk with a null
// frame, since a top-level expression has no enclosing locals.
Value evaluateExp(const EnvironmentPtr&, const Core* code)
{
    if (code->op == Core::Op::Const)
        return code->constant;
    return makeExprThunk(code, Ref<Frame>());
}

namespace {

// Replaces the evaluator part alone; the rest of the session is copied back as it was.
void setEvaluator(CSPMMonad& monad, EnvironmentPtr environment)
{
    Session session = monad.getSession();
    session.evaluator = std::move(environment);
    monad.setSession(std::move(session));
}

} // namespace

void evaluateFile(CSPMMonad& monad, const DesugaredFile& file)
{
    // The new environment is built before the session is touched, so a throw while binding leaves
    // the session as it was.
    setEvaluator(monad, evaluateFile(monad.getSession().evaluator, file));
}

void evaluateDecl(CSPMMonad& monad, const std::vector<DeclPtr>& decls)
{
    setEvaluator(monad, evaluateDecl(monad.getSession().evaluator, decls));
}

const Core* desugarExpression(CSPMMonad& monad, const Expr& expr)
{
    return desugarExpression(monad.getSession().evaluator, expr);
}

Value evaluateExp(CSPMMonad& monad, const Core* code) { return evaluateExp(monad.getSession().evaluator, code); }

// Only expressions are turned into code here; assertions and declarations pass through unchanged.
DesugaredStmt desugarInteractiveStmt(CSPMMonad& monad, const InteractiveStmt& stmt)
{
    if (auto* e = std::get_if<ExprPtr>(&stmt.form))
        return DesugaredStmt{desugarExpression(monad, **e)};
    if (auto* a = std::get_if<AssertionPtr>(&stmt.form))
        return DesugaredStmt{*a};
    return DesugaredStmt{std::get<std::vector<DeclPtr>>(stmt.form)};
}

// The order of the handlers matters: bad_alloc derives from std::exception and would lose its own
// message if caught after it. Front-end errors and cancellation pass through unchanged so callers
// can still tell them apart.
void convertExceptionsToPanics(const std::function<void()>& f)
{
    try {
        f();
    } catch (const FrontEndError&) {
        throw;
    } catch (const EvaluationCancelled&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw FrontEndError::panic("Out of memory during evaluation");
    } catch (const std::exception& e) {
        throw FrontEndError::panic(e.what());
    } catch (...) {
        throw FrontEndError::panic("Unknown failure during evaluation");
    }
}

void runEvaluation(const EnvironmentPtr& environment, const std::function<void()>& f,
                   const CancellationFlag* cancellation)
{
    // The conversion wraps f inside the lambda, so it already applies on the evaluation thread.
    runOnEvaluationThread([&] { convertExceptionsToPanics(f); }, cancellation, environment->options.recordStackTraces,
                          environment->options.evaluationStackSize);
}

Value evaluateFully(const EnvironmentPtr& environment, const Value& value, const CancellationFlag* cancellation)
{
    Value result;
    // The result is written through a captured reference, so the call must not return before the
    // work has finished.
    runEvaluation(environment, [&] { result = deepForce(value); }, cancellation);
    return result;
}

std::vector<Value> toList(const EnvironmentPtr& environment, const Value& set, const CancellationFlag* cancellation)
{
    std::vector<Value> result;
    runEvaluation(environment, [&] { result = setElements(set, {}); }, cancellation);
    return result;
}

std::string printEvaluated(const EnvironmentPtr& environment, const Value& value,
                           const CancellationFlag* cancellation)
{
    std::string result;
    runEvaluation(environment, [&] { result = prettyPrint(value).render(); }, cancellation);
    return result;
}

} // namespace ScriptFront
