#pragma once
// The identity a name occurrence resolves to. The parser leaves every Name's binding empty; the renamer
// makes one Binding per binding site and points every occurrence of that name at it.
#include <cstdint>
#include <memory>
#include <string>

#include "scriptfront/syntax/source.h"

namespace ScriptFront {

enum class BindingKind : uint8_t {
    TopLevel, // a top-level (or module-level) definition
    Local, // bound by let, a function parameter, a pattern, a generator or a replicated operator
    Channel, // a channel name
    Constructor, // a datatype constructor
    DataType, // a datatype, subtype or nametype name
    Module, // a module or module instance
    BuiltIn, // a name the language provides (STOP, union, Int, ...)
    TypeVariable, // a type variable of an annotation
};

struct Binding;
using BindingPtr = std::shared_ptr<const Binding>;

struct Binding {
    uint64_t id = 0; // unique within the process
    std::string name; // the name as written at the binding site
    SourceSpan definedAt; // the binding site (invalid for built-ins)
    BindingKind kind = BindingKind::TopLevel;
    // A member `I::x` of a module instance `instance I = M(...)` has its own binding; `instance` is I's
    // binding and `member` the binding of x inside M. Both are null for every other binding.
    BindingPtr instance;
    BindingPtr member;
};

} // namespace ScriptFront
