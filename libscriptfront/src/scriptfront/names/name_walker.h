#pragma once
// Calls a function on every Name of a syntax subtree (uses and binding sites alike), in no promised order.
#include <functional>

#include "scriptfront/syntax/ast.h"

namespace ScriptFront {

using NameVisitor = std::function<void(Name&)>;

void forEachName(Expr& expr, const NameVisitor& visit);
void forEachName(Pattern& pattern, const NameVisitor& visit);
void forEachName(Decl& decl, const NameVisitor& visit);
void forEachName(TypeExpr& type, const NameVisitor& visit);
void forEachName(Assertion& assertion, const NameVisitor& visit);

} // namespace ScriptFront
