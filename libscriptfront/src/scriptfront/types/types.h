#pragma once
// Types of CSPM values as the type checker infers them, and their printing in CSPM's own notation
// ({Int}, <Int>, (Int, Bool) -> Proc, Int=>Event, Int.Bool, (|Int => Bool|), (Eq a) => a -> Bool).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scriptfront/syntax/binding.h"
#include "scriptfront/syntax/doc.h"

namespace ScriptFront {

// The type classes of CSPM, as bits of a class set.
enum TypeClass : uint8_t {
    ClassEq = 1,
    ClassOrd = 2,
    ClassSet = 4,
    ClassComplete = 8,
    ClassYieldable = 16,
    ClassInputable = 32,
};

struct Type;
using TypePtr = std::shared_ptr<Type>;

struct Type {
    enum class Kind : uint8_t {
        Var,
        Int,
        Bool,
        Char,
        Proc,
        Event,
        Set, // args: element
        Seq, // args: element
        Tuple, // args: elements
        Map, // args: key, value
        Function, // args: parameters..., result (last)
        DataType, // datatype
        Dot, // args: left, right (a dotted value a.b)
        Yield, // args: field, rest (a=>b: a channel or constructor with fields still to come)
    };
    Kind kind = Kind::Var;
    std::vector<TypePtr> args;
    BindingPtr datatype;
    // A Dot whose first part had an unknown type when it was formed: it may stand for a channel or
    // constructor applied to fields as well as for a dotted pair, so it matches any type.
    bool undecided = false;

    // Type variables. A variable is either unbound, bound (`instance` set, then it stands for it), or
    // generic (`generic` >= 0: quantified in a type scheme, replaced when the scheme is instantiated).
    TypePtr instance;
    uint8_t classes = 0;
    bool rigid = false; // from a type annotation: stands for any type, binds to no other
    int32_t generic = -1;
    uint32_t level = 0;
    uint64_t id = 0;
};

TypePtr makeType(Type::Kind kind, std::vector<TypePtr> args = {});
TypePtr makeDataType(BindingPtr datatype);
TypePtr makeTypeVar(uint32_t level, uint8_t classes = 0);
TypePtr TInt();
TypePtr TBool();
TypePtr TChar();
TypePtr TProc();
TypePtr TEvent();
TypePtr TSet(TypePtr element);
TypePtr TSeq(TypePtr element);
TypePtr TFunction(std::vector<TypePtr> params, TypePtr result);

// Follows bound variables to the type they stand for.
TypePtr resolveType(const TypePtr& type);

// The type in CSPM notation; variables are named a, b, ... in order of appearance, with their classes
// in front: "(Eq a) => <a> -> Bool".
Doc prettyTypeOf(const TypePtr& type);
std::string typeToString(const TypePtr& type);

} // namespace ScriptFront
