#pragma once
// The renamer: resolves every name of a parsed script, expression or interactive statement to its
// binding, in place (each Name's `binding` slot). Every binding site gets a Binding of its own with a
// unique id; every use points at the binding it refers to; built-in names point at the shared built-in
// bindings (builtins.h).
//
// What a consumer of the renamed tree relies on:
// - A Pattern::Variable whose binding has kind Constructor or Channel matches that constructor or
//   channel; any other Pattern::Variable binds a new name.
// - The names of a type annotation point at the definitions they annotate; the names inside its type at
//   built-in types (Int, Bool, Char, Proc, Event), datatypes and nametypes (kind DataType), or at type
//   variables (kind TypeVariable, one binding per variable per annotation).
// - `M::x` of a module without parameters points at x's binding inside M; `I::x` of an instance points
//   at a binding of its own whose `instance` and `member` fields name I and M's x.
// - Names after `transparent` and `external` point at the built-in compressions.
//
// Every function throws FrontEndError with all scope errors found. Warnings (such as a definition that
// shadows another) go to the monad's handleWarnings.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scriptfront/names/session.h"
#include "scriptfront/syntax/ast.h"

namespace ScriptFront {

// The exported members of a module or instance.
struct ModuleMembers {
    BindingPtr module;
    bool parameterised = false;
    size_t parameterCount = 0;
    std::map<std::string, BindingPtr> exported; // "x" or "N::x" (a nested module's member)
};

// The renamer's part of the session: the names the loaded script (and later interactive declarations)
// bound at the top level.
class RenamerEnvironment {
public:
    std::map<std::string, BindingPtr> names; // "x", "M::x"
    std::map<uint64_t, std::shared_ptr<const ModuleMembers>> modules; // by module or instance binding id
};

struct RenamedFile {
    std::vector<DeclPtr> decls;
    std::vector<ErrorMessage> warnings; // also handed to handleWarnings
};

// Renames a whole script. The script's top level replaces the session's names (a load starts from the
// built-ins alone); the session is set to the new environment.
RenamedFile renameFile(CSPMMonad& monad, const ParsedScript& script);
RenamedFile renameFile(CSPMMonad& monad, const std::vector<DeclPtr>& decls);
// Renames an expression in the session's current environment.
ExprPtr renameExpression(CSPMMonad& monad, const ExprPtr& expr);
// Renames an interactive statement in the session's current environment. Declarations extend the
// environment (replacing earlier top-level names of the same text) and the session is set to it.
InteractiveStmt renameInteractiveStmt(CSPMMonad& monad, const InteractiveStmt& stmt);

// The names bound at the top level of the session, in the order of their texts ("M::x" included).
struct BoundName {
    std::string text;
    BindingPtr binding;
};
std::vector<BoundName> getBoundNames(const Session& session);

// The empty renamer environment (built-ins only).
std::shared_ptr<const RenamerEnvironment> emptyRenamerEnvironment();

} // namespace ScriptFront
