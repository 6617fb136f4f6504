#pragma once
// The names the language provides (STOP, union, Int, chase, ...). Each has one binding for the life of
// the process, of kind BindingKind::BuiltIn, with ids 1 to builtInBindings().size() in table order; user
// bindings get larger ids.
#include <string_view>
#include <vector>

#include "scriptfront/syntax/binding.h"

namespace ScriptFront {

// Every built-in name usable in an expression, in a fixed order.
const std::vector<BindingPtr>& builtInBindings();
// The built-in binding of an expression name, or null.
BindingPtr findBuiltIn(std::string_view name);
// The built-in binding of a type name of an annotation (Int, Bool, Char, Proc, Event), or null.
BindingPtr findBuiltInType(std::string_view name);

// A fresh identity for a user binding.
uint64_t newBindingId();

} // namespace ScriptFront
