/*
 * Builds the nodes that represent types, follows variables to what they are bound to, and prints
 * types in CSPM notation. The five types without parts are one shared object each, while composite
 * types and variables are new nodes on every call. Binding a variable elsewhere leaves its node in
 * place, so whoever inspects a type must pass it through resolveType first, and again for each
 * part. The printer does this at every level and collects the variables it meets, because the
 * class constraints it puts in front depend on them.
 */
#include "scriptfront/types/types.h"

#include <atomic>
#include <map>

namespace ScriptFront {

namespace {

// Starts at 1, so 0, the default of Type::id, is left to types that are not variables made by
// makeTypeVar. Relaxed order is enough because threads need only distinct numbers.
std::atomic<uint64_t> nextTypeVarId{1};

TypePtr constant(Type::Kind kind)
{
    auto type = std::make_shared<Type>();
    type->kind = kind;
    return type;
}

// Good for one type: the names given so far live in order_, so a second type printed by the same
// object would continue the first one's lettering and repeat its constraints.
class TypePrinter {
public:
    Doc print(const TypePtr& type)
    {
        // The body must be printed before the constraints, since printing it is what fills order_.
        Doc body = printAt(type, 0);
        std::vector<Doc> constraints;
        static const std::pair<uint8_t, const char*> classNames[] = {
            {ClassEq, "Eq"},
            {ClassOrd, "Ord"},
            {ClassSet, "Set"},
            {ClassComplete, "Complete"},
            {ClassYieldable, "Yieldable"},
            {ClassInputable, "Inputable"},
        };
        // Constraints follow the order of appearance, then the table: a lone variable with classes
        // 3 prints as (Eq a, Ord a) => a.
        for (const auto& [variable, name] : order_)
            for (const auto& [bit, className] : classNames)
                if (variable->classes & bit)
                    constraints.push_back(Doc(std::string(className) + " " + name));
        if (constraints.empty())
            return body;
        return "(" + commaList(constraints) + ") => " + body;
    }

private:
    // Precedence: 0 function, 1 yield, 2 dot, 3 atomic.
    Doc printAt(const TypePtr& unresolved, int context)
    {
        TypePtr type = resolveType(unresolved);
        // Adds parentheses when the construct binds more loosely than its surroundings allow.
        auto wrap = [&](int level, Doc doc) { return level < context ? "(" + doc + ")" : doc; };
        switch (type->kind) {
        case Type::Kind::Var: return Doc(variableName(type));
        case Type::Kind::Int: return "Int";
        case Type::Kind::Bool: return "Bool";
        case Type::Kind::Char: return "Char";
        case Type::Kind::Proc: return "Proc";
        case Type::Kind::Event: return "Event";
        case Type::Kind::DataType: return Doc(type->datatype->name);
        case Type::Kind::Set: return "{" + printAt(type->args[0], 0) + "}";
        case Type::Kind::Seq: return "<" + printAt(type->args[0], 0) + ">";
        case Type::Kind::Tuple: {
            std::vector<Doc> elements;
            for (const TypePtr& element : type->args)
                elements.push_back(printAt(element, 0));
            return bracketList("(", elements, ")");
        }
        case Type::Kind::Map: return "(|" + printAt(type->args[0], 0) + " => " + printAt(type->args[1], 0) + "|)";
        case Type::Kind::Function: {
            std::vector<Doc> params;
            // The last argument is the result, so the loop stops one short of it.
            for (size_t i = 0; i + 1 < type->args.size(); ++i)
                params.push_back(printAt(type->args[i], 0));
            return wrap(0, bracketList("(", params, ")") + " -> " + printAt(type->args.back(), 0));
        }
        case Type::Kind::Yield: return wrap(1, printAt(type->args[0], 2) + "=>" + printAt(type->args[1], 1));
        // The left part is printed at the stricter level, so nesting stays visible: a Dot on the
        // left gives (Int.Bool).Char, one on the right gives Int.Bool.Char.
        case Type::Kind::Dot: return wrap(2, printAt(type->args[0], 3) + "." + printAt(type->args[1], 2));
        }
        return "?";
    }

    std::string variableName(const TypePtr& variable)
    {
        // Compares node identity. The caller has already resolved the variable, so two variables
        // bound to the same third one share its name.
        for (const auto& [known, name] : order_)
            if (known == variable)
                return name;
        size_t index = order_.size();
        // Index 25 gives z and index 26 gives t26.
        std::string name = index < 26 ? std::string(1, static_cast<char>('a' + index)) : "t" + std::to_string(index);
        order_.emplace_back(variable, name);
        return name;
    }

    std::vector<std::pair<TypePtr, std::string>> order_;
};

} // namespace

TypePtr makeType(Type::Kind kind, std::vector<TypePtr> args)
{
    auto type = std::make_shared<Type>();
    type->kind = kind;
    type->args = std::move(args);
    return type;
}

TypePtr makeDataType(BindingPtr datatype)
{
    auto type = makeType(Type::Kind::DataType);
    type->datatype = std::move(datatype);
    return type;
}

TypePtr makeTypeVar(uint32_t level, uint8_t classes)
{
    auto type = std::make_shared<Type>();
    type->level = level;
    type->classes = classes;
    type->id = nextTypeVarId.fetch_add(1, std::memory_order_relaxed);
    return type;
}

TypePtr TInt()
{
    // Shared by all callers, so the returned node must never be modified.
    static const TypePtr type = constant(Type::Kind::Int);
    return type;
}
TypePtr TBool()
{
    static const TypePtr type = constant(Type::Kind::Bool);
    return type;
}
TypePtr TChar()
{
    static const TypePtr type = constant(Type::Kind::Char);
    return type;
}
TypePtr TProc()
{
    static const TypePtr type = constant(Type::Kind::Proc);
    return type;
}
TypePtr TEvent()
{
    static const TypePtr type = constant(Type::Kind::Event);
    return type;
}
TypePtr TSet(TypePtr element)
{
    return makeType(Type::Kind::Set, {std::move(element)});
}
TypePtr TSeq(TypePtr element)
{
    return makeType(Type::Kind::Seq, {std::move(element)});
}
TypePtr TFunction(std::vector<TypePtr> params, TypePtr result)
{
    // The result goes last in args, where the printer expects it.
    params.push_back(std::move(result));
    return makeType(Type::Kind::Function, std::move(params));
}

// Resolves only the outermost node; the arguments of the result may still be bound variables. The
// type must not be null and the chain of instances must end.
TypePtr resolveType(const TypePtr& type)
{
    TypePtr current = type;
    while (current->kind == Type::Kind::Var && current->instance)
        current = current->instance;
    return current;
}

Doc prettyTypeOf(const TypePtr& type)
{
    return TypePrinter().print(type);
}

std::string typeToString(const TypePtr& type)
{
    return prettyTypeOf(type).renderFlat();
}

} // namespace ScriptFront
