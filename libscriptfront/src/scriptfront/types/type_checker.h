#pragma once
// The type checker: Hindley-Milner inference with CSPM's type classes, per group of mutually recursive
// definitions, over renamed trees. Type annotations are checked. Where the fields of a dotted value cannot
// be told apart (a variable dotted onto a channel with several fields left, say), the checker accepts and
// leaves the fault, if any, to evaluation: it never rejects a type-correct script for want of inference.
//
// What it leaves undecided (accepting, with an unconstrained type):
// - a dotted value whose first part has an unknown type (a parameter `c` in `c.x` or `c?x`): such a value
//   matches any type until its first part becomes known;
// - a variable dotted onto a channel or constructor that has more fields left than there are parts to
//   fill them (`c.x` for `channel c : A.B`, x unknown: x may be an A or an A.B);
// - the classes Complete, Yieldable and Inputable, which are carried but never refused;
// - the links of linked parallel and the pairs of a renaming, which are typed but not compared;
// - the class constraints an annotation leaves out (only the shape of an annotation is checked).
//
// Every function throws FrontEndError with all type errors found; each message names the expected and
// the found type and carries the span of the offending expression.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scriptfront/names/renamer.h"
#include "scriptfront/names/session.h"
#include "scriptfront/syntax/ast.h"
#include "scriptfront/types/types.h"

namespace ScriptFront {

// The type checker's part of the session: the type scheme of every top-level binding (definitions,
// channels, constructors, datatypes, modules' members), with generic variables quantified.
class TypeEnvironment {
public:
    std::map<uint64_t, TypePtr> types; // by binding id
    // The top-level definitions of the loaded script and of interactive declarations, in order.
    std::vector<BindingPtr> definitions;
    // The types of the local bindings of those definitions (let-bound definitions among them), by
    // binding id: the evaluator makes process definitions of the let-bound ones whose value is a process.
    std::map<uint64_t, TypePtr> localTypes;
};

// The environment of a session with nothing loaded.
std::shared_ptr<const TypeEnvironment> emptyTypeEnvironment();

// Type-checks a renamed script; the session's type environment becomes the script's.
std::vector<DeclPtr> typeCheckFile(CSPMMonad& monad, const RenamedFile& file);
// The type of an expression in the session's environment, generalised.
TypePtr typeOfExp(CSPMMonad& monad, const ExprPtr& expr);
// Fails with a type error unless the expression has type `expected` (e.g. TProc()).
void ensureExpressionIsOfType(CSPMMonad& monad, const TypePtr& expected, const ExprPtr& expr);
// Type-checks an interactive statement; declarations extend the session's environment.
InteractiveStmt typeCheckInteractiveStmt(CSPMMonad& monad, const InteractiveStmt& stmt);

// The top-level definitions of the session in declaration order, each with its name as a script refers
// to it ("x", "M::x", "I::x"; private module members are left out) and its type scheme.
struct NamedType {
    std::string name;
    TypePtr type;
};
std::vector<NamedType> topLevelTypes(const Session& session);

// The types of the definitions that an expression or an assertion binds itself (in its let blocks), as
// checked in the session's environment; the session keeps only those of declarations. Errors are
// ignored (the expression was checked before).
std::map<uint64_t, TypePtr> typesOfLocalDefinitions(const Session& session, const Expr& expr);
std::map<uint64_t, TypePtr> typesOfLocalDefinitions(const Session& session, const AssertionPtr& assertion);

// The type scheme of a binding in the session (built-ins included), or null.
TypePtr typeOfBinding(const Session& session, const BindingPtr& binding);
// The type scheme of a built-in name, or null.
TypePtr builtInType(const BindingPtr& binding);

} // namespace ScriptFront
