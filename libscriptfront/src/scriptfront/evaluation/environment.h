#pragma once
// The evaluator's state: an immutable snapshot of every top-level binding made so far. Loading a file or
// an interactive declaration makes a new snapshot; the old one stays valid and unchanged, so a load that
// fails leaves the previous values usable. Values are lazy: binding a file evaluates nothing.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "scriptfront/evaluation/core.h"
#include "scriptfront/evaluation/evaluation_context.h"
#include "scriptfront/evaluation/evaluator_environment.h"
#include "scriptfront/evaluation/value.h"
#include "scriptfront/names/session.h"
#include "scriptfront/syntax/ast.h"
#include "scriptfront/types/types.h"

namespace ScriptFront {

// A file ready for binding: the declarations with every include in place.
struct DesugaredFile {
    std::vector<DeclPtr> decls;
};

// Checks the forms the evaluator needs (patterns, comprehension statements) and keeps the tree with its
// spans. Throws a FrontEndError listing every problem.
DesugaredFile desugarFile(const std::vector<DeclPtr>& decls);
// Binds the file's declarations in a new environment (evaluating nothing). Throws FrontEndError. With
// the types the type checker gave the file's bindings, definitions of processes become process
// definitions (see Desugarer).
EnvironmentPtr evaluateFile(const EnvironmentPtr& environment, const DesugaredFile& file,
                            const TypeEnvironment* types = nullptr);
// An interactive declaration: bound on top of the current environment.
EnvironmentPtr evaluateDecl(const EnvironmentPtr& environment, const std::vector<DeclPtr>& decls,
                            const TypeEnvironment* types = nullptr);
// Resolves an expression's names in the environment. Throws FrontEndError.
const Core* desugarExpression(const EnvironmentPtr& environment, const Expr& expr,
                              const TypeEnvironment* types = nullptr);
// The value of a desugared expression, not yet evaluated.
Value evaluateExp(const EnvironmentPtr& environment, const Core* code);

// The same steps over a session (CSPMMonad), in the evaluator's current state: a step that succeeds
// replaces the session's evaluator environment.
void evaluateFile(CSPMMonad& monad, const DesugaredFile& file);
void evaluateDecl(CSPMMonad& monad, const std::vector<DeclPtr>& decls);
const Core* desugarExpression(CSPMMonad& monad, const Expr& expr);
Value evaluateExp(CSPMMonad& monad, const Core* code);
// An assertion typed as an interactive statement (renamed and type-checked).
CompiledAssertionPtr desugarAssertion(CSPMMonad& monad, const AssertionPtr& assertion);

// An interactive statement ready to run: an expression (desugared), an assertion (kept as it is), or
// declarations (bound with evaluateDecl).
struct DesugaredStmt {
    std::variant<const Core*, AssertionPtr, std::vector<DeclPtr>> form;
};
DesugaredStmt desugarInteractiveStmt(CSPMMonad& monad, const InteractiveStmt& stmt);

// Runs `f` as an evaluation under the environment's options: on a thread with a large stack, polling
// `cancellation` (EvaluationCancelled when raised). Errors come back as FrontEndError.
void runEvaluation(const EnvironmentPtr& environment, const std::function<void()>& f,
                   const CancellationFlag* cancellation = nullptr);

// The front end's error forms. tryM: the action's result, or the front end's error it raised.
// convertExceptionsToPanics: runs the action; any failure other than a FrontEndError (or a cancellation)
// comes back as a FrontEndError panic with the failure's text.
template <class F>
auto tryM(F&& f) -> std::variant<decltype(f()), FrontEndError>
{
    try {
        return f();
    } catch (const FrontEndError& e) {
        return e;
    }
}
void convertExceptionsToPanics(const std::function<void()>& f);

// Conveniences over runEvaluation.
Value evaluateFully(const EnvironmentPtr& environment, const Value& value,
                    const CancellationFlag* cancellation = nullptr); // deep forcing
std::vector<Value> toList(const EnvironmentPtr& environment, const Value& set,
                          const CancellationFlag* cancellation = nullptr);
std::string printEvaluated(const EnvironmentPtr& environment, const Value& value,
                           const CancellationFlag* cancellation = nullptr);

} // namespace ScriptFront
