#pragma once
// The desugarer: turns the syntax tree into core trees, resolving every name to a frame slot, a
// top-level value or a built-in. Comprehensions, string literals, pattern bindings, let blocks and
// lambdas become the core's own forms; spans are kept on every node for errors.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "scriptfront/evaluation/core.h"
#include "scriptfront/evaluation/evaluator.h"
#include "scriptfront/evaluation/evaluator_environment.h"
#include "scriptfront/syntax/ast.h"
#include "scriptfront/syntax/error.h"
#include "scriptfront/types/types.h"

namespace ScriptFront {

// The type the type checker gave a definition's binding, or null. The desugarer makes a process
// definition of every definition whose value is a process (or that yields one once all its argument
// groups are given), so that using it gives a call of its name.
using BindingTypes = std::function<TypePtr(const BindingPtr&)>;

class Desugarer {
public:
    // Compiles against `environment`, whose globals it may extend (a new snapshot being built). Without
    // `types`, no definition is a process definition.
    explicit Desugarer(EvaluatorEnvironment& environment, BindingTypes types = {});

    // Binds top-level declarations (two passes: every name first, then the bodies).
    void bindTopLevel(const std::vector<DeclPtr>& decls);
    const Core* expression(const Expr& expr);
    std::shared_ptr<const CompiledAssertion> assertion(const AssertionPtr& assertion);

    // For the forms later stages add (processes): the pieces they build with.
    const Core* subExpression(const Expr& expr) { return compile(expr); }
    // Opens a frame for binders (replicated operators, inputs), compiles patterns into it, closes it.
    void openFrame();
    const CorePattern* bindPattern(const Pattern& pattern);
    uint32_t closeFrame(); // the frame's size
    // Whether code compiled since the last markFrameUnused() used a name of the innermost open frame.
    void markFrameUnused();
    bool frameUsed() const;
    // A comprehension's statements: generators bind their patterns in the innermost open frame.
    void comprehension(Core* core, const std::vector<Stmt>& stmts);
    [[noreturn]] void fail(const SourceSpan& span, const std::string& message);
    // A core node whose evaluation is an error at `span` (for forms not evaluated yet).
    static const Core* unsupported(const SourceSpan& span, const std::string& message);

    // Later stages handle the process forms of the syntax tree through this hook.
    using ExtensionHook = std::function<const Core*(Desugarer&, const Expr&)>;
    static void setProcessHook(ExtensionHook hook);

private:
    struct Scope {
        std::map<std::string, uint32_t> names;
        uint32_t size = 0;
        bool used = false; // a name of this scope was looked up
        std::set<uint32_t> usedSlots; // the slots whose names were looked up
        bool capturing = false; // a let block's scope: notes the variables of enclosing scopes its code uses
        std::set<std::pair<size_t, uint32_t>> captures; // (scope index, slot)
    };

    const Core* compile(const Expr& expr);
    const Core* compileTypeSet(const Expr& expr); // a set expression of a declaration (A.B, (A, B))
    const Core* compileFieldSet(const Expr& expr); // a field of a channel or constructor
    const Core* lookup(const Name& name);
    const CorePattern* pattern(const Pattern& p, Scope& scope);
    const FunctionDef* function(const std::string& name, const SourceSpan& span,
                                const std::vector<FunctionClause>& clauses);
    const LetBlock* letBlock(const std::vector<DeclPtr>& decls);
    // A process definition for the binding of `name` when its type is a process after `groups` groups
    // of arguments; null otherwise.
    ProcessDefinition* processDefinition(const Name& name, size_t groups, const std::string& printedName,
                                         const SourceSpan& span);
    Value processBinding(const Name& name, const std::string& printedName, const SourceSpan& span, Value body);
    std::optional<Value> globalValue(const std::string& name) const;
    bool isConstructorName(const Name& name);

    void declare(const Decl& decl, const std::string& prefix);
    void define(const Decl& decl, const std::string& prefix);
    // Binds each variable of `p` as a top-level value taken from `bound` matched against `p`.
    void bindPatternGlobals(const Pattern& p, const Value& bound, const std::string& prefix, const SourceSpan& span);
    void declareModule(const Decl::Module& module, const std::string& prefix);
    void defineModule(const Decl::Module& module, const std::string& prefix);

    EvaluatorEnvironment& env_;
    BindingTypes types_;
    std::deque<Scope> scopes_; // innermost last; each is one frame
    std::vector<std::string> prefixes_; // module prefixes in force, innermost last
    std::vector<ErrorMessage> errors_;
    EventUniverse* universe_ = nullptr;
    // Deferred work of the first pass.
    std::map<std::string, std::pair<DeferredThunk*, const Expr*>> pending_;
};

} // namespace ScriptFront
