/*
 * Infers types for renamed CSPM declarations, expressions and assertions by unification, using
 * levels to decide which variables a definition may generalise. Declarations are grouped by mutual
 * dependency; a group is inferred one level deeper than its surroundings and then turned into
 * schemes. Unification links variables in place, so types are shared and change as checking goes
 * on, while a scheme is copied with fresh variables when a name is used. Channels and constructors
 * are chains of Yield types whose fields are filled by dotted values. Files and interactive
 * declarations replace the session's type environment after a check without errors.
 */
#include "scriptfront/types/type_checker.h"

#include <algorithm>
#include <functional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "scriptfront/names/builtins.h"
#include "scriptfront/names/name_walker.h"
#include "scriptfront/syntax/large_stack.h"
#include "scriptfront/syntax/printer.h"

namespace ScriptFront {

namespace {

using TypeKind = Type::Kind;

// ---------------------------------------------------------------------------------------------------
// Built-in type schemes

TypePtr generic(int index, uint8_t classes = 0)
{
    // A quantified variable is a Var whose `generic` index is not negative. instantiateWith swaps
    // it for a fresh variable with the same classes, and the same index within one scheme becomes
    // the same fresh variable.
    auto type = makeTypeVar(0, classes);
    type->generic = index;
    return type;
}

TypePtr tuple(std::vector<TypePtr> elements)
{
    return makeType(TypeKind::Tuple, std::move(elements));
}
TypePtr mapOf(TypePtr key, TypePtr value)
{
    return makeType(TypeKind::Map, {std::move(key), std::move(value)});
}

// Builds the schemes by name. Several schemes can use index 0, or even share one TypePtr, because
// instantiate starts a new map for each use. A built-in without an entry here is not an error:
// builtInType returns null for it and lookup then gives it a fresh variable, so its uses are
// accepted.
std::unordered_map<std::string, TypePtr> makeBuiltInTypes()
{
    std::unordered_map<std::string, TypePtr> t;
    auto proc = TProc();
    auto procToProc = TFunction({proc}, proc);
    auto events = TSet(TEvent());
    for (const char* name : {"STOP", "SKIP", "DIV"})
        t[name] = proc;
    t["CHAOS"] = t["RUN"] = TFunction({events}, proc);
    t["loop"] = procToProc;
    {
        // ClassSet makes constrain reject functions as elements but let processes through, so
        // union({P}, {Q}) on two processes passes.
        auto a = generic(0, ClassSet);
        t["union"] = t["inter"] = t["diff"] = TFunction({TSet(a), TSet(a)}, TSet(a));
    }
    {
        auto a = generic(0, ClassSet);
        t["Union"] = t["Inter"] = TFunction({TSet(TSet(a))}, TSet(a));
    }
    {
        auto a = generic(0, ClassSet);
        t["member"] = TFunction({a, TSet(a)}, TBool());
    }
    {
        auto a = generic(0, ClassSet);
        t["card"] = TFunction({TSet(a)}, TInt());
        t["empty"] = TFunction({TSet(a)}, TBool());
        t["seq"] = TFunction({TSet(a)}, TSeq(a));
        t["Set"] = TFunction({TSet(a)}, TSet(TSet(a)));
        t["Seq"] = TFunction({TSet(a)}, TSet(TSeq(a)));
        t["set"] = TFunction({TSeq(a)}, TSet(a));
    }
    {
        auto a = generic(0);
        t["null"] = TFunction({TSeq(a)}, TBool());
        t["head"] = TFunction({TSeq(a)}, a);
        t["tail"] = TFunction({TSeq(a)}, TSeq(a));
        t["length"] = TFunction({TSeq(a)}, TInt());
        t["concat"] = TFunction({TSeq(TSeq(a))}, TSeq(a));
    }
    {
        auto a = generic(0, ClassEq);
        // Equality is the stricter demand here: ClassEq rejects processes as well as functions,
        // while member above needs ClassSet and rejects just functions.
        t["elem"] = TFunction({a, TSeq(a)}, TBool());
    }
    {
        auto k = generic(0, ClassSet);
        auto v = generic(1);
        auto m = mapOf(k, v);
        auto pairs = TSeq(tuple({k, v}));
        // A plain value rather than a function, so each use gets its own fresh key and value
        // types.
        t["emptyMap"] = m;
        t["mapFromList"] = TFunction({pairs}, m);
        t["mapLookup"] = TFunction({m, k}, v);
        t["mapMember"] = TFunction({m, k}, TBool());
        t["mapToList"] = TFunction({m}, pairs);
        t["mapUpdate"] = TFunction({m, k, v}, m);
        t["mapUpdateMultiple"] = TFunction({m, pairs}, m);
        t["mapDelete"] = TFunction({m, k}, m);
    }
    {
        auto k = generic(0, ClassSet);
        auto v = generic(1, ClassSet);
        t["Map"] = TFunction({TSet(k), TSet(v)}, TSet(mapOf(k, v)));
    }
    // The result is a variable that no argument mentions, so a call of error fits wherever a value
    // of some type is wanted.
    t["error"] = TFunction({TSeq(TChar())}, generic(0));
    t["show"] = TFunction({generic(0)}, TSeq(TChar()));
    t["true"] = t["false"] = t["True"] = t["False"] = TBool();
    t["Int"] = TSet(TInt());
    t["Bool"] = TSet(TBool());
    t["Char"] = TSet(TChar());
    t["Proc"] = TSet(proc);
    t["Events"] = events;
    // productions and extensions apply to events and to constructor values alike.
    t["productions"] = TFunction({generic(0)}, TSet(generic(1)));
    // Argument and result share no variable, so the scheme alone ties nothing together.
    // refinedBuiltInResult narrows the result once the argument's type is known.
    t["extensions"] = TFunction({generic(0)}, TSet(generic(1)));
    for (const char* name : {"chase", "chase_nocache", "dbisim", "deter", "diamond", "explicate", "lazyenumerate", "normal", "normalise",
                             "model_compress", "sbisim", "tau_loop_factor", "wbisim"})
        t[name] = procToProc;
    t["failure_watchdog"] = t["trace_watchdog"] = TFunction({proc, events, TEvent()}, proc);
    t["prioritise"] = TFunction({proc, TSeq(events)}, proc);
    auto eventPairs = TSet(tuple({TEvent(), TEvent()}));
    t["prioritisepo"] = TFunction({proc, eventPairs}, proc);
    t["BUFFER"] = TFunction({TInt(), eventPairs}, proc);
    t["WEAK_BUFFER"] = TFunction({TInt(), TEvent(), eventPairs}, proc);
    t["SIGNAL_BUFFER"] = TFunction({TInt(), TEvent(), TEvent(), eventPairs}, proc);
    return t;
}

// ---------------------------------------------------------------------------------------------------
// Unification

struct UnifyFailure {
    // expect and expectDefinition fill in a message naming both whole types when this is empty,
    // because unify may have failed on a small part deep inside them.
    std::string detail; // empty: the two types do not match
};

// Appends the parts of a dotted type, left to right; a chain to the right (a.(b.(c...))) is followed
// by iteration, so a long one costs linear time.
void appendDotComponents(const TypePtr& type, std::vector<TypePtr>& out)
{
    // Recursion follows just the left operand; (a.b).(c.d) comes out as a, b, c, d.
    TypePtr resolved = resolveType(type);
    while (resolved->kind == TypeKind::Dot) {
        appendDotComponents(resolved->args[0], out);
        resolved = resolveType(resolved->args[1]);
    }
    out.push_back(resolved);
}

// The list has at least one entry: a type that is not a Dot is its own single component. Callers
// rely on this when they read element 0 or pass the list on to dotOf.
std::vector<TypePtr> dotComponents(const TypePtr& type)
{
    std::vector<TypePtr> components;
    appendDotComponents(type, components);
    return components;
}

// Needs at least one component at `from`. Nests to the right, so {a, b, c} becomes a.(b.c), and a
// single component comes back as it is, without a Dot around it.
TypePtr dotOf(const std::vector<TypePtr>& components, size_t from = 0)
{
    if (from + 1 == components.size())
        return components[from];
    return makeType(TypeKind::Dot, {components[from], dotOf(components, from + 1)});
}

bool isVar(const TypePtr& type)
{
    return resolveType(type)->kind == TypeKind::Var;
}

// Compares by pointer, so `variable` must already be resolved. A true result means that binding
// the variable to `type` would make the type contain itself, and the recursive walks in this file
// would then not end.
bool occurs(const TypePtr& variable, const TypePtr& type)
{
    TypePtr resolved = resolveType(type);
    if (resolved == variable)
        return true;
    for (const TypePtr& arg : resolved->args)
        if (occurs(variable, arg))
            return true;
    return false;
}

// Called when an outer variable is bound to `type`. Suppose a parameter's variable has level 1 and
// is bound to Seq(b) with b at level 2: b drops to 1, so generaliseWith at level 1 leaves it
// alone. Without this, b would be quantified although the parameter still depends on it, and two
// uses could give one parameter two types.
void lowerLevels(const TypePtr& type, uint32_t level)
{
    TypePtr resolved = resolveType(type);
    if (resolved->kind == TypeKind::Var) {
        if (resolved->level > level)
            resolved->level = level;
        return;
    }
    for (const TypePtr& arg : resolved->args)
        lowerLevels(arg, level);
}

const char* className(uint8_t bit)
{
    switch (bit) {
    case ClassEq: return "Eq";
    case ClassOrd: return "Ord";
    case ClassSet: return "Set";
    case ClassComplete: return "Complete";
    case ClassYieldable: return "Yieldable";
    default: return "Inputable";
    }
}

// Requires `type` to be in every class of `classes`. Only what is plainly outside a class fails: the
// checker errs on the side of accepting.
void constrain(const TypePtr& type, uint8_t classes)
{
    // Equality, ordering and set membership are tested below. Complete, Yieldable and Inputable
    // have no test, so a known type passes them; on a variable they are still recorded and carried
    // along.
    TypePtr t = resolveType(type);
    if (!classes)
        return;
    // Nothing is known yet, so the demand is stored and bindVariable applies it to whatever the
    // variable is bound to. A rigid variable, from an annotation, is accepted without a change to
    // its classes.
    if (t->kind == TypeKind::Var) {
        if (!t->rigid)
            t->classes |= classes;
        return;
    }
    auto fail = [&](uint8_t bit) {
        std::string what = bit == ClassEq  ? "cannot be compared for equality" :
                           bit == ClassOrd ? "cannot be ordered" :
                                             "cannot be a set element";
        throw UnifyFailure{"the type " + typeToString(t) + " " + what + " (it is not in class " + className(bit) + ")"};
    };
    if (classes & ClassEq) {
        if (t->kind == TypeKind::Function || t->kind == TypeKind::Proc)
            fail(ClassEq);
        // The fields of an unfinished channel or constructor are not part of the value compared,
        // so they are not examined.
        if (t->kind != TypeKind::Yield)
            for (const TypePtr& arg : t->args)
                constrain(arg, ClassEq);
    }
    if (classes & ClassOrd) {
        if (t->kind == TypeKind::Function || t->kind == TypeKind::Proc || t->kind == TypeKind::Bool)
            fail(ClassOrd);
        // CSPM orders sets by inclusion and sequences by prefix, which needs just equality of the
        // elements. So <true> <= <true, false> is accepted although Bool itself has no order,
        // whereas the tuple (1, true) fails because its components must be ordered.
        if (t->kind == TypeKind::Set || t->kind == TypeKind::Seq)
            constrain(t->args[0], ClassEq);
        else if (t->kind == TypeKind::Tuple)
            for (const TypePtr& arg : t->args)
                constrain(arg, ClassOrd);
    }
    if (classes & ClassSet) {
        if (t->kind == TypeKind::Function)
            fail(ClassSet);
        if (t->kind != TypeKind::Yield)
            for (const TypePtr& arg : t->args)
                constrain(arg, ClassSet);
    }
}

void unify(const TypePtr& left, const TypePtr& right);

// `variable` must be an unbound, resolved Var that is not rigid, and unify has already excluded
// binding it to itself. The occurs test comes before the link is set, since a cycle could not be
// walked afterwards. lowerLevels then keeps the variables of `type` from being generalised earlier
// than the variable they now define.
void bindVariable(const TypePtr& variable, const TypePtr& type)
{
    if (occurs(variable, type))
        throw UnifyFailure{"the type would be infinite: " + typeToString(variable) + " = " + typeToString(type)};
    lowerLevels(type, variable->level);
    uint8_t classes = variable->classes;
    variable->instance = type;
    // If `type` is itself a variable, this merges the classes into it instead of testing them, so
    // a demand travels along a chain of bindings until a known type is reached.
    constrain(type, classes);
}

// Makes two types equal by binding variables in place, or throws. Bindings made before a failure
// stay, since nothing is rolled back. When both sides are free variables, the left one is linked
// to the right one.
void unify(const TypePtr& left, const TypePtr& right)
{
    TypePtr a = resolveType(left);
    TypePtr b = resolveType(right);
    // Besides saving work, this keeps a variable from being bound to itself, which the occurs test
    // would report as an infinite type.
    if (a == b)
        return;
    if (a->kind == TypeKind::Var && !a->rigid)
        return bindVariable(a, b);
    if (b->kind == TypeKind::Var && !b->rigid)
        return bindVariable(b, a);
    // An undecided value such as ch.x, with ch still unknown, may turn out to be an Event or a
    // datatype value, so meeting a type that is not dotted says nothing yet. settleDots takes it
    // up again later.
    if ((a->kind == TypeKind::Dot && a->undecided && b->kind != TypeKind::Dot) ||
        (b->kind == TypeKind::Dot && b->undecided && a->kind != TypeKind::Dot))
        return;
    // Free variables were bound above, so a Var that gets here is rigid. It matches nothing but
    // itself: an annotation's `a` equals neither Int nor another annotation variable `b`.
    if (a->kind != b->kind || a->kind == TypeKind::Var)
        throw UnifyFailure{};
    switch (a->kind) {
    case TypeKind::DataType:
        // Datatypes are told apart by binding id, so two types with the same name from different
        // declarations stay distinct.
        if (a->datatype->id != b->datatype->id)
            throw UnifyFailure{};
        return;
    case TypeKind::Dot: {
        // An undecided dotted value may yet become a value of another shape (p.0 and q.true are both
        // events for channels p and q), so it constrains nothing.
        if (a->undecided || b->undecided)
            return;
        // Dotted values compare field by field, however they are nested.
        std::vector<TypePtr> x = dotComponents(a), y = dotComponents(b);
        // A variable may later stand for several fields: x.1 against 0.2.1 fits if x becomes 0.2.
        // Differing counts therefore fail just when no component is a variable, as with Int.Int
        // against Int.Int.Int.
        if (x.size() != y.size()) {
            bool undecided = a->undecided || b->undecided || std::any_of(x.begin(), x.end(), isVar) ||
                             std::any_of(y.begin(), y.end(), isVar);
            if (undecided)
                return;
            throw UnifyFailure{};
        }
        for (size_t i = 0; i < x.size(); ++i)
            unify(x[i], y[i]);
        return;
    }
    default:
        // A function keeps its result as the last entry of args, so functions of different arity
        // differ in size and fail here, as do tuples of different length. Types without arguments,
        // such as Int, match as soon as their kinds agree.
        if (a->args.size() != b->args.size())
            throw UnifyFailure{};
        for (size_t i = 0; i < a->args.size(); ++i)
            unify(a->args[i], b->args[i]);
    }
}

// ---------------------------------------------------------------------------------------------------
// Schemes

bool hasGeneric(const TypePtr& type)
{
    TypePtr t = resolveType(type);
    if (t->generic >= 0)
        return true;
    for (const TypePtr& arg : t->args)
        if (hasGeneric(arg))
            return true;
    return false;
}

// The caller owns `fresh`, so two schemes instantiated with the same map share their new
// variables. Module instances depend on this to tie a member's type to its module's parameters.
TypePtr instantiateWith(const TypePtr& type, std::unordered_map<int32_t, TypePtr>& fresh, uint32_t level)
{
    TypePtr t = resolveType(type);
    if (t->generic >= 0) {
        TypePtr& variable = fresh[t->generic];
        if (!variable)
            variable = makeTypeVar(level, t->classes);
        return variable;
    }
    // Parts without quantified variables are returned as the same object. Free variables inside a
    // scheme, such as an enclosing function's parameter, must stay shared so that a later binding
    // is seen everywhere.
    if (!hasGeneric(t))
        return t;
    // Copying the node keeps its other data, such as `datatype` and `undecided`, and leaves the
    // stored scheme untouched for its next use.
    auto copy = std::make_shared<Type>(*t);
    for (TypePtr& arg : copy->args)
        arg = instantiateWith(arg, fresh, level);
    return copy;
}

TypePtr instantiate(const TypePtr& type, uint32_t level)
{
    std::unordered_map<int32_t, TypePtr> fresh;
    return instantiateWith(type, fresh, level);
}

// Quantifies the variables above `level`; the result shares no variable it quantified.
TypePtr generaliseWith(const TypePtr& type, uint32_t level, std::unordered_map<uint64_t, TypePtr>& quantified)
{
    TypePtr t = resolveType(type);
    if (t->kind == TypeKind::Var) {
        // A variable at or below `level` belongs to something still being checked and must stay
        // shared. With level 1, a variable at level 2 is quantified and one at level 1 is not.
        if (t->generic >= 0 || t->level <= level)
            return t;
        // operator[] inserts the entry before size() is read, so the first variable gets index 1,
        // the second 2. Indices just need to be distinct within one map. The replacement is not
        // rigid, so an annotation's variables become ordinary fresh ones wherever the finished
        // definition is used.
        TypePtr& variable = quantified[t->id];
        if (!variable)
            variable = generic(static_cast<int>(quantified.size()), t->classes);
        return variable;
    }
    if (t->args.empty())
        return t;
    auto copy = std::make_shared<Type>(*t);
    for (TypePtr& arg : copy->args)
        arg = generaliseWith(arg, level, quantified);
    return copy;
}

TypePtr generalise(const TypePtr& type, uint32_t level)
{
    std::unordered_map<uint64_t, TypePtr> quantified;
    return generaliseWith(type, level, quantified);
}

// ---------------------------------------------------------------------------------------------------
// The checker

struct TypeError {
    // Throwing abandons one guarded step, such as a single declaration. guarded stores the message
    // and checking goes on with the next step.
    ErrorMessage message;
};

// One Checker serves one check. Errors are collected rather than thrown to the caller, so whoever
// runs it must look at errors() before using the types. Types are filed by binding id, not by
// name, so shadowed names do not collide. The declarations passed in must outlive the Checker,
// because it keeps raw pointers into them.
class Checker {
public:
    Checker(std::shared_ptr<const TypeEnvironment> base, std::shared_ptr<const RenamerEnvironment> names)
        : base_(std::move(base)), names_(std::move(names))
    {}

    // Checks one level of declarations: top level (of a file, interactively) or a let.
    void checkDecls(const std::vector<DeclPtr>& decls)
    {
        std::vector<Node> nodes;
        std::vector<Decl*> others;
        // Has to run first: besides the nodes it fills annotations_ and memberParameters_, which
        // the edges and checkGroup read.
        collectNodes(decls, nodes, others);
        std::unordered_map<uint64_t, size_t> owner; // binding id -> node
        // One node can define several bindings, as in (x, y) = e, and they lead back to the same
        // node.
        for (size_t i = 0; i < nodes.size(); ++i)
            for (const BindingPtr& output : nodes[i].outputs)
                owner[output->id] = i;
        // Datatype names denote their type from the start: fields and annotations may mention them.
        for (Node& node : nodes)
            if (auto* datatype = std::get_if<Decl::DataType>(&node.decl->form))
                if (datatype->name.binding)
                    types_[datatype->name.binding->id] = TSet(makeDataType(datatype->name.binding));
        // edges[i] lists the nodes that node i uses, so they must be checked before it or together
        // with it. An edge from a node to itself, from a recursive function, does no harm.
        std::vector<std::vector<size_t>> edges(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            std::set<size_t> targets;
            auto note = [&](Name& name) {
                if (!name.binding)
                    return;
                auto found = owner.find(name.binding->id);
                if (found != owner.end())
                    targets.insert(found->second);
                // An export of a module instance points through `member` at the definition inside
                // the module. Whoever uses the export must wait for that definition as well, since
                // the export's type is copied from it.
                if (name.binding->member) {
                    auto member = owner.find(name.binding->member->id);
                    if (member != owner.end())
                        targets.insert(member->second);
                }
            };
            forEachName(*nodes[i].decl, note);
            for (const BindingPtr& output : nodes[i].outputs) {
                // Names in an annotation count as uses: convertScheme needs the type of a nametype
                // or subtype it mentions to be finished.
                auto annotation = annotations_.find(output->id);
                if (annotation != annotations_.end() && annotation->second->type)
                    forEachName(*annotation->second->type, note);
                if (output->member) {
                    auto member = owner.find(output->member->id);
                    if (member != owner.end())
                        targets.insert(member->second);
                }
            }
            edges[i].assign(targets.begin(), targets.end());
        }
        for (const std::vector<size_t>& group : stronglyConnected(edges))
            checkGroup(nodes, group);
        // Assertions and prints come after the groups, so they can use definitions written below
        // them. Each is guarded on its own, and one failure does not hide the next.
        for (Decl* decl : others)
            guarded(decl->span, [&] { checkOther(*decl); });
    }

    // The head of a dotted value may become known only while the rest of the expression is
    // inferred, so undecided values are applied once more at the end.
    TypePtr inferTopExpr(Expr& expr) { return settleDots(infer(expr), expr.span); }

    // Gives the functions outside the class access to guarded. A TypeError does not come out of
    // this call; it ends up in errors().
    void guardedTop(const SourceSpan& span, const std::function<void()>& step) { guarded(span, step); }

    void checkAssertion(Assertion& assertion)
    {
        std::visit(
            [&](auto& form) {
                using F = std::decay_t<decltype(form)>;
                if constexpr (std::is_same_v<F, Assertion::Refinement>) {
                    check(*form.spec, TProc());
                    check(*form.impl, TProc());
                } else if constexpr (std::is_same_v<F, Assertion::PropertyCheck>) {
                    check(*form.process, TProc());
                    for (const ExprPtr& event : form.trace)
                        check(*event, TEvent());
                } else {
                    // The remaining form wraps another assertion. The recursive call checks the
                    // inner one's options, and the loop below those of the wrapper.
                    checkAssertion(*form.inner);
                }
            },
            assertion.form);
        for (AssertionOption& option : assertion.options)
            if (option.tauEvents)
                check(*option.tauEvents, TSet(TEvent()));
    }

    void expect(const TypePtr& expected, const TypePtr& actual, const SourceSpan& span)
    {
        // unify knows no source position, so the span is added here. A failure with its own
        // detail, such as an infinite type or a class violation, keeps that text.
        try {
            unify(expected, actual);
        } catch (const UnifyFailure& failure) {
            std::string text = !failure.detail.empty() ? failure.detail :
                                                         "Couldn't match the expected type " + typeToString(expected) +
                                                             " with the actual type " + typeToString(actual);
            throw TypeError{{span, text}};
        }
    }

    // The expression is inferred first and compared afterwards, so `expected` does not guide the
    // inference. Passing the same variable to several calls makes the expressions agree: the first
    // one binds it and the later ones are compared with that type.
    void check(Expr& expr, const TypePtr& expected) { expect(expected, infer(expr), expr.span); }

    std::vector<ErrorMessage>& errors() { return errors_; }
    std::unordered_map<uint64_t, TypePtr>& types() { return types_; }
    uint32_t level() const { return level_; }

private:
    // One declaration as a unit of the dependency graph, with the bindings whose types its check
    // determines.
    struct Node {
        Decl* decl;
        std::vector<BindingPtr> outputs;
    };

    template <class Step>
    void guarded(const SourceSpan&, Step&& step)
    {
        // Catches TypeError alone. A bare UnifyFailure would pass through, so a direct call of
        // unify must either be wrapped or be one that cannot fail.
        try {
            step();
        } catch (const TypeError& error) {
            errors_.push_back(error.message);
        }
    }

    // ----------------------------------------------------------------------------------------------
    // Declaration groups

    void collectNodes(const std::vector<DeclPtr>& decls, std::vector<Node>& nodes, std::vector<Decl*>& others)
    {
        for (const DeclPtr& declPtr : decls) {
            Decl& decl = *declPtr;
            std::visit(
                [&](auto& form) {
                    using F = std::decay_t<decltype(form)>;
                    Node node{&decl, {}};
                    auto add = [&](const Name& name) {
                        if (name.binding)
                            node.outputs.push_back(name.binding);
                    };
                    if constexpr (std::is_same_v<F, Decl::Function>) {
                        add(form.name);
                    } else if constexpr (std::is_same_v<F, Decl::PatternBinding>) {
                        // Constructors and channels in a pattern are matched against, not defined.
                        // Listing them as outputs would make checkGroup overwrite their types.
                        forEachName(*form.pattern, [&](Name& name) {
                            if (name.binding && name.binding->kind != BindingKind::Constructor &&
                                name.binding->kind != BindingKind::Channel)
                                add(name);
                        });
                    } else if constexpr (std::is_same_v<F, Decl::Channel>) {
                        for (const Name& name : form.names)
                            add(name);
                    } else if constexpr (std::is_same_v<F, Decl::DataType>) {
                        // The datatype's own name is not an output: checkGroup gives each output a
                        // new variable, which would wipe out the set type that checkDecls has just
                        // recorded for the name.
                        for (const Constructor& constructor : form.constructors)
                            add(constructor.name);
                    } else if constexpr (std::is_same_v<F, Decl::SubType> || std::is_same_v<F, Decl::NameType>) {
                        add(form.name);
                    } else if constexpr (std::is_same_v<F, Decl::TypeAnnotation>) {
                        // An annotation makes no node. It is filed under the names it describes
                        // and read when their definition is checked, so it may stand before or
                        // after that definition.
                        for (const Name& name : form.names)
                            if (name.binding)
                                annotations_[name.binding->id] = &form.type;
                        return;
                    } else if constexpr (std::is_same_v<F, Decl::Module>) {
                        // Parameters are generalised with each member, so instances may differ in type.
                        ++level_;
                        // The members are later checked at this same deeper level, so the
                        // parameters' variables can be quantified together with each member's
                        // type. inferPattern also records the parameter names, which the members'
                        // bodies look up.
                        std::vector<TypePtr> parameters;
                        for (const PatternPtr& parameter : form.parameters)
                            parameters.push_back(inferPattern(*parameter));
                        --level_;
                        // Copies the pointers only; the module form still owns the declarations,
                        // so the Decl pointers kept in the nodes outlive this local vector.
                        std::vector<DeclPtr> members = form.privateDecls;
                        members.insert(members.end(), form.exportedDecls.begin(), form.exportedDecls.end());
                        size_t first = nodes.size();
                        collectNodes(members, nodes, others);
                        // Nodes before `first` belong to declarations outside the module. Each
                        // member gets a tuple of its own, because checkGroup later replaces it
                        // with a copy generalised for that member.
                        if (!parameters.empty())
                            for (size_t i = first; i < nodes.size(); ++i)
                                for (const BindingPtr& output : nodes[i].outputs)
                                    memberParameters_[output->id] = tuple(parameters);
                        return;
                    } else if constexpr (std::is_same_v<F, Decl::Instance>) {
                        // The instance is found in names_->modules under its own binding id, and
                        // the exports listed there are the bindings it defines. An instance that
                        // is not listed still becomes a node, so its arguments are checked.
                        if (form.name.binding) {
                            auto found = names_->modules.find(form.name.binding->id);
                            if (found != names_->modules.end())
                                for (const auto& [key, binding] : found->second->exported)
                                    node.outputs.push_back(binding);
                        }
                    } else {
                        others.push_back(&decl);
                        return;
                    }
                    nodes.push_back(std::move(node));
                },
                decl.form);
        }
    }

    // Tarjan's algorithm: groups in an order where every group comes after those it depends on.
    static std::vector<std::vector<size_t>> stronglyConnected(const std::vector<std::vector<size_t>>& edges)
    {
        size_t count = edges.size();
        // An index of -1 means not visited. low[v] is the smallest visiting index found from v
        // among nodes still on the stack.
        std::vector<int> index(count, -1), low(count, 0);
        std::vector<bool> onStack(count, false);
        std::vector<size_t> stack;
        std::vector<std::vector<size_t>> groups;
        int next = 0;
        std::function<void(size_t)> visit = [&](size_t v) {
            index[v] = low[v] = next++;
            stack.push_back(v);
            onStack[v] = true;
            for (size_t w : edges[v]) {
                if (index[w] < 0) {
                    visit(w);
                    low[v] = std::min(low[v], low[w]);
                } else if (onStack[w]) {
                    // A node that has left the stack belongs to a finished group. Counting it
                    // would wrongly merge v's group with one it merely depends on.
                    low[v] = std::min(low[v], index[w]);
                }
            }
            // v was the first of its group to be visited, and the nodes above it on the stack are
            // the rest. If f and g use each other and h uses f, visiting f gives it 0 and g 1, g's
            // low falls to 0, and {f, g} is emitted before {h}.
            if (low[v] == index[v]) {
                std::vector<size_t> group;
                size_t w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[w] = false;
                    group.push_back(w);
                } while (w != v);
                // Popping yields reverse visiting order; sorting restores the order of collection,
                // so errors within a group follow the source.
                std::sort(group.begin(), group.end());
                groups.push_back(std::move(group));
            }
        };
        for (size_t v = 0; v < count; ++v)
            if (index[v] < 0)
                visit(v);
        return groups;
    }

    void checkGroup(std::vector<Node>& nodes, const std::vector<size_t>& group)
    {
        // Checks one set of mutually dependent declarations. The deeper level marks the variables
        // made here as candidates for generalising. For id(x) = x, x gets a level 2 variable a, id
        // becomes (a) -> a, and back at level 1 that a is quantified.
        ++level_;
        std::unordered_map<uint64_t, TypePtr> annotated;
        for (size_t i : group) {
            for (const BindingPtr& output : nodes[i].outputs) {
                auto annotation = annotations_.find(output->id);
                TypePtr type;
                if (annotation != annotations_.end()) {
                    // If the conversion fails, `type` stays null and the definition goes on as if
                    // it had no annotation, so its body is still checked.
                    guarded(annotation->second->span, [&] { type = convertScheme(*annotation->second); });
                    if (type)
                        annotated[output->id] = type;
                }
                // Uses inside the group see this very object. It holds no quantified variables
                // yet, so instantiate returns it unchanged, and a recursive call must have the
                // same type as the definition itself.
                types_[output->id] = type ? type : makeTypeVar(level_);
            }
        }
        // Monomorphic types of the group's own definitions, for the annotated ones too: their uses in
        // the group see the annotation, the definition is checked against a fresh copy.
        for (size_t i : group)
            guarded(nodes[i].decl->span, [&] { checkNode(*nodes[i].decl, annotated); });
        // Lowered before generalising: variables still at the inner level are quantified, while
        // those that touched an enclosing parameter were lowered and stay shared. The checks above
        // run under guarded, so a TypeError in them cannot skip this line.
        --level_;
        for (size_t i : group)
            for (const BindingPtr& output : nodes[i].outputs) {
                // A member of a parameterised module keeps its parameters' types, generalised with its
                // own, so that each instance specialises it to the instance's arguments.
                std::unordered_map<uint64_t, TypePtr> quantified;
                // Done after the whole group, because another member of it may have fixed the head
                // of a dotted value. A definition that failed still gets whatever type was found,
                // often a free variable, which spares its users follow-on errors.
                TypePtr type = settleDots(types_[output->id], nodes[i].decl->span);
                types_[output->id] = generaliseWith(type, level_, quantified);
                // Using the same `quantified` map gives a parameter's variable one index in both
                // types. In a module with parameter x and member f(y) = <x, y>, f gets (a) ->
                // Seq(a) and the parameter a with the same index; an instance with argument 3 then
                // specialises f to (Int) -> Seq(Int).
                if (auto parameters = memberParameters_.find(output->id); parameters != memberParameters_.end())
                    parameters->second = generaliseWith(parameters->second, level_, quantified);
            }
    }

    // The binding must be an output of the group being checked, so that checkGroup has already put
    // an entry for it in types_.
    TypePtr definitionType(const BindingPtr& binding, const std::unordered_map<uint64_t, TypePtr>& annotated)
    {
        auto found = annotated.find(binding->id);
        return found != annotated.end() ? found->second : types_[binding->id];
    }

    void checkNode(Decl& decl, const std::unordered_map<uint64_t, TypePtr>& annotated)
    {
        std::visit(
            [&](auto& form) {
                using F = std::decay_t<decltype(form)>;
                if constexpr (std::is_same_v<F, Decl::Function>) {
                    if (!form.name.binding)
                        return;
                    TypePtr type = definitionType(form.name.binding, annotated);
                    for (FunctionClause& clause : form.clauses) {
                        // f(x)(y) = b has the groups {X} and {Y}. Wrapping runs from the last
                        // group outwards, first (Y) -> B and then (X) -> ((Y) -> B). The patterns
                        // are inferred before the body because they record the types of the names
                        // the body uses.
                        std::vector<std::vector<TypePtr>> groups;
                        for (auto& group : clause.argumentGroups) {
                            groups.emplace_back();
                            for (const PatternPtr& pattern : group)
                                groups.back().push_back(inferPattern(*pattern));
                        }
                        TypePtr body = infer(*clause.body);
                        for (auto group = groups.rbegin(); group != groups.rend(); ++group)
                            body = TFunction(*group, body);
                        // The clauses are unified with the same `type` one after another, so they
                        // must agree on argument types, arity and result.
                        expectDefinition(form.name, type, body, clause.span);
                    }
                } else if constexpr (std::is_same_v<F, Decl::PatternBinding>) {
                    // Passing `annotated` makes the pattern reuse the types its names already have
                    // in the group; fresh ones would cut the definition off from its uses.
                    TypePtr pattern = inferPattern(*form.pattern, &annotated);
                    expect(pattern, infer(*form.body), form.body->span);
                } else if constexpr (std::is_same_v<F, Decl::Channel>) {
                    // For channel c, d : {0..3}.Bool the fields are Int and Bool, and both names
                    // get Int=>Bool=>Event. Without fields the type is plain Event.
                    std::vector<TypePtr> fields;
                    for (const ExprPtr& field : form.fields)
                        appendFieldTypes(*field, fields);
                    TypePtr type = yieldOf(fields, TEvent());
                    for (Name& name : form.names)
                        if (name.binding)
                            expectDefinition(name, definitionType(name.binding, annotated), type, name.span);
                } else if constexpr (std::is_same_v<F, Decl::DataType>) {
                    if (!form.name.binding)
                        return;
                    // Constructors end in the datatype instead of Event: B.{0..3} in datatype T
                    // gives B the type Int=>T.
                    TypePtr datatype = makeDataType(form.name.binding);
                    for (Constructor& constructor : form.constructors) {
                        std::vector<TypePtr> fields;
                        for (const ExprPtr& field : constructor.fields)
                            appendFieldTypes(*field, fields);
                        if (constructor.name.binding)
                            expectDefinition(constructor.name, definitionType(constructor.name.binding, annotated),
                                             yieldOf(fields, datatype), constructor.span);
                    }
                } else if constexpr (std::is_same_v<F, Decl::SubType>) {
                    // The constructors named here belong to an existing datatype. Each is followed
                    // to the value it completes to, so B : Int=>T contributes T, and the shared
                    // `element` variable makes a mix of two datatypes fail. The subtype's name
                    // then denotes a set of that datatype.
                    TypePtr element = makeTypeVar(level_);
                    for (Constructor& constructor : form.constructors) {
                        std::vector<TypePtr> fields;
                        for (const ExprPtr& field : constructor.fields)
                            appendFieldTypes(*field, fields);
                        if (!constructor.name.binding)
                            continue;
                        TypePtr type = resolveType(lookup(constructor.name.binding));
                        while (type->kind == TypeKind::Yield)
                            type = resolveType(type->args[1]);
                        expect(element, type, constructor.span);
                    }
                    if (form.name.binding)
                        expect(types_[form.name.binding->id], TSet(element), form.name.span);
                } else if constexpr (std::is_same_v<F, Decl::NameType>) {
                    std::vector<TypePtr> fields;
                    // nametype N = {0..3}.Bool yields the fields Int and Bool, so N gets
                    // Set(Int.Bool). appendFieldTypes adds at least one field, as dotOf requires.
                    appendFieldTypes(*form.value, fields);
                    if (form.name.binding)
                        expect(types_[form.name.binding->id], TSet(dotOf(fields)), form.value->span);
                } else if constexpr (std::is_same_v<F, Decl::Instance>) {
                    // The arguments are inferred even when the instance cannot be resolved, so
                    // errors in them are still reported.
                    std::vector<TypePtr> args;
                    for (const ExprPtr& arg : form.args)
                        args.push_back(infer(*arg));
                    if (!form.name.binding)
                        return;
                    auto found = names_->modules.find(form.name.binding->id);
                    if (found == names_->modules.end())
                        return;
                    for (const auto& [key, binding] : found->second->exported) {
                        if (!binding->member)
                            continue;
                        // A new map for each export, used for both the member's type and its
                        // module's parameters. Unifying those parameters with the arguments below
                        // therefore also fixes the matching variables in `type`.
                        std::unordered_map<int32_t, TypePtr> fresh;
                        TypePtr type = instantiateWith(lookup(binding->member), fresh, level_);
                        auto parameters = memberParameters_.find(binding->member->id);
                        if (parameters != memberParameters_.end()) {
                            TypePtr expected = resolveType(instantiateWith(parameters->second, fresh, level_));
                            // Compares as many pairs as both sides have; a difference in number is
                            // not reported here.
                            for (size_t i = 0; i < args.size() && i < expected->args.size(); ++i)
                                expect(expected->args[i], args[i], form.args[i]->span);
                        }
                        // Replaces the placeholder variable from checkGroup, which generalises
                        // this type like that of another definition, so an export the arguments
                        // leave polymorphic stays so.
                        types_[binding->id] = type;
                    }
                }
            },
            decl.form);
    }

    // Unifies a definition's inferred type with its binding's type; an annotated definition is checked
    // against its annotation, whose variables stand for any type.
    void expectDefinition(const Name& name, const TypePtr& declared, const TypePtr& inferred, const SourceSpan& span)
    {
        // With an annotation f :: (a) -> a, the definition f(x) = x + 1 fails here, because the
        // rigid a cannot become Int. Without one, `declared` is at first a free variable and
        // simply takes on the inferred type.
        try {
            unify(declared, inferred);
        } catch (const UnifyFailure& failure) {
            std::string text = !failure.detail.empty() ?
                                   failure.detail :
                                   "The definition of " + name.text + " has type " + typeToString(inferred) +
                                       ", which does not match the type " + typeToString(declared);
            throw TypeError{{span, text}};
        }
    }

    void checkOther(Decl& decl)
    {
        // Other declarations that reach this point need no type check. The type of a printed
        // expression is dropped; inferring it serves to find errors.
        if (auto* assertion = std::get_if<Decl::Assert>(&decl.form)) {
            checkAssertion(*assertion->assertion);
        } else if (auto* print = std::get_if<Decl::Print>(&decl.form)) {
            infer(*print->expr);
        }
    }

    // ----------------------------------------------------------------------------------------------
    // Annotations

    TypePtr convertScheme(const TypeScheme& scheme)
    {
        // Constraints are read before the type itself, so the variables already carry their
        // classes when convertType meets them. Constraints on the same variable add up: (Eq a, Ord
        // a) sets both bits on one variable.
        std::unordered_map<uint64_t, TypePtr> variables;
        for (const TypeConstraint& constraint : scheme.constraints) {
            if (!constraint.variable.binding)
                continue;
            TypePtr& variable = variables[constraint.variable.binding->id];
            if (!variable) {
                variable = makeTypeVar(level_);
                variable->rigid = true;
            }
            static const std::pair<const char*, uint8_t> classes[] = {
                {"Eq", ClassEq},
                {"Ord", ClassOrd},
                {"Set", ClassSet},
                {"Complete", ClassComplete},
                {"Yieldable", ClassYieldable},
                {"Inputable", ClassInputable},
            };
            for (const auto& [name, bit] : classes)
                if (constraint.typeClass.text == name)
                    variable->classes |= bit;
        }
        return convertType(*scheme.type, variables);
    }

    TypePtr convertType(const TypeExpr& type, std::unordered_map<uint64_t, TypePtr>& variables)
    {
        return std::visit(
            [&](const auto& form) -> TypePtr {
                using F = std::decay_t<decltype(form)>;
                if constexpr (std::is_same_v<F, TypeExpr::Named>) {
                    const BindingPtr& binding = form.name.binding;
                    // A name the renamer left unbound becomes a free variable, which fits whatever
                    // the definition turns out to be.
                    if (!binding)
                        return makeTypeVar(level_);
                    if (binding->kind == BindingKind::TypeVariable) {
                        // The first occurrence creates the variable and the later ones reuse it,
                        // so both a's in (a) -> a are the same rigid type.
                        TypePtr& variable = variables[binding->id];
                        if (!variable) {
                            variable = makeTypeVar(level_);
                            variable->rigid = true;
                        }
                        return variable;
                    }
                    if (binding->kind == BindingKind::BuiltIn) {
                        if (binding->name == "Int")
                            return TInt();
                        if (binding->name == "Bool")
                            return TBool();
                        if (binding->name == "Char")
                            return TChar();
                        if (binding->name == "Proc")
                            return TProc();
                        return TEvent();
                    }
                    // A datatype, subtype or nametype: the type of its elements.
                    TypePtr set = resolveType(instantiate(lookup(binding), level_));
                    // Such a name is stored as the set of its values, so the annotation takes the
                    // element: a nametype stored as Set(Int.Bool) means Int.Bool here. If the set
                    // is not known, for example after an error, a free variable is used instead.
                    if (set->kind == TypeKind::Set)
                        return set->args[0];
                    return makeTypeVar(level_);
                } else if constexpr (std::is_same_v<F, TypeExpr::Set>) {
                    return TSet(convertType(*form.element, variables));
                } else if constexpr (std::is_same_v<F, TypeExpr::Seq>) {
                    return TSeq(convertType(*form.element, variables));
                } else if constexpr (std::is_same_v<F, TypeExpr::Tuple>) {
                    std::vector<TypePtr> elements;
                    for (const TypeExprPtr& element : form.elements)
                        elements.push_back(convertType(*element, variables));
                    return tuple(std::move(elements));
                } else if constexpr (std::is_same_v<F, TypeExpr::Map>) {
                    return mapOf(convertType(*form.key, variables), convertType(*form.value, variables));
                } else if constexpr (std::is_same_v<F, TypeExpr::Function>) {
                    std::vector<TypePtr> args;
                    for (const TypeExprPtr& arg : form.args)
                        args.push_back(convertType(*arg, variables));
                    return TFunction(std::move(args), convertType(*form.result, variables));
                } else if constexpr (std::is_same_v<F, TypeExpr::Dot>) {
                    // `undecided` is not set, so this dotted type is compared field by field,
                    // unlike one built by applyComponents around an unknown head.
                    return makeType(TypeKind::Dot,
                                    {convertType(*form.left, variables), convertType(*form.right, variables)});
                } else {
                    return makeType(TypeKind::Yield,
                                    {convertType(*form.left, variables), convertType(*form.right, variables)});
                }
            },
            type.form);
    }

    // ----------------------------------------------------------------------------------------------
    // Bindings

    TypePtr lookup(const BindingPtr& binding)
    {
        // Types of the current check come first, so a binding checked again hides its entry in
        // base_. The result may contain quantified variables; go through typeOfName to get a type
        // for one particular use.
        auto local = types_.find(binding->id);
        if (local != types_.end())
            return local->second;
        if (base_) {
            auto found = base_->types.find(binding->id);
            if (found != base_->types.end())
                return found->second;
        }
        if (TypePtr builtIn = builtInType(binding))
            return builtIn;
        // A binding whose definition failed to check: anything goes.
        return makeTypeVar(level_);
    }

    TypePtr typeOfName(const Name& name)
    {
        // Each use of a generalised definition gets fresh variables, so id can be applied to an
        // Int and to a Bool. A parameter has no quantified variables, so its uses share one type
        // and have to agree.
        if (!name.binding)
            return makeTypeVar(level_);
        return instantiate(lookup(name.binding), level_);
    }

    // ----------------------------------------------------------------------------------------------
    // Channel and datatype fields

    static TypePtr yieldOf(const std::vector<TypePtr>& fields, TypePtr result)
    {
        // Built from the last field backwards: {Int, Bool} with result Event gives
        // Int=>(Bool=>Event). No fields gives the result itself.
        for (auto field = fields.rbegin(); field != fields.rend(); ++field)
            result = makeType(TypeKind::Yield, {*field, result});
        return result;
    }

    // The field types a field set contributes: `{0..3}` one Int, `A.B` the fields of A then of B, a
    // nametype of dotted values each of its fields, `(A, B)` one tuple.
    void appendFieldTypes(Expr& field, std::vector<TypePtr>& out)
    {
        if (auto* binary = std::get_if<Expr::Binary>(&field.form); binary && binary->op == BinaryOp::Dot) {
            appendFieldTypes(*binary->left, out);
            appendFieldTypes(*binary->right, out);
            return;
        }
        if (auto* elements = std::get_if<Expr::Tuple>(&field.form)) {
            // Each tuple element is a field set of its own and may be dotted, so (A.B, C)
            // contributes a single field, the tuple of A.B's dotted elements and C's.
            std::vector<TypePtr> parts;
            for (const ExprPtr& element : elements->elements) {
                std::vector<TypePtr> inner;
                appendFieldTypes(*element, inner);
                parts.push_back(dotOf(inner));
            }
            out.push_back(tuple(std::move(parts)));
            return;
        }
        // Any other field expression must be a set, and the type of its elements is split at the
        // dots: a nametype of type Set(Int.Bool) adds two fields, Int and Bool.
        TypePtr element = makeTypeVar(level_);
        check(field, TSet(element));
        for (const TypePtr& component : dotComponents(element))
            out.push_back(component);
    }

    // ----------------------------------------------------------------------------------------------
    // Dotted values

    // Applies dotted components to `head` left to right: a field type consumes one component; a complete
    // value followed by components makes a dotted value. Returns null where the fields cannot be told
    // apart (the caller then accepts with a fresh type).
    // `reserve` fields are known to be filled by what follows (the communication fields of a prefix).
    // With `partialLast` (a prefix of an enumerated event set), the last component may be a constructor
    // with fields still to come.
    TypePtr applyComponents(TypePtr head, std::vector<TypePtr> components, const SourceSpan& span, size_t reserve = 0,
                            bool partialLast = false)
    {
        // Needs at least two parts. With one, dotOf would return that shared component itself and
        // the flag would be set on a type used elsewhere.
        auto undecidedDot = [](std::vector<TypePtr> parts) {
            TypePtr dot = dotOf(parts);
            dot->undecided = true;
            return dot;
        };
        // An undecided dotted value is applied afresh once its first part is known.
        if (TypePtr resolved = resolveType(head); resolved->kind == TypeKind::Dot && resolved->undecided) {
            // Old and new components are joined so the chain is applied from its head in one go:
            // (ch.0).1, with ch now known as Int=>Int=>Event, becomes head ch with the components
            // 0 and 1 and ends as Event.
            std::vector<TypePtr> parts = dotComponents(resolved);
            parts.insert(parts.end(), components.begin(), components.end());
            if (isVar(parts[0]))
                return undecidedDot(std::move(parts));
            head = parts[0];
            components.assign(parts.begin() + 1, parts.end());
        }
        TypePtr current = head;
        for (size_t i = 0; i < components.size(); ++i) {
            TypePtr resolved = resolveType(current);
            // The head is unknown, so how many fields it takes is unknown too. Everything from
            // here on is kept as an undecided value for settleDots.
            if (resolved->kind == TypeKind::Var) {
                std::vector<TypePtr> parts(components.begin() + static_cast<std::ptrdiff_t>(i), components.end());
                parts.insert(parts.begin(), resolved);
                return undecidedDot(std::move(parts));
            }
            // No fields are left to fill, so the remaining components just follow the value: 1.2
            // is Int.Int, and c.0.1 for a channel of one field is Event.Int.
            if (resolved->kind != TypeKind::Yield) {
                std::vector<TypePtr> rest(components.begin() + static_cast<std::ptrdiff_t>(i), components.end());
                rest.insert(rest.begin(), resolved);
                return dotOf(rest);
            }
            // `depth` counts the fields still open. For c : Int=>Int=>Event, c.x with x unknown
            // has two fields available and one component remaining, so x could be Int or Int.Int
            // and the answer is null. In c.x?y one field is reserved, one is available, and x is
            // taken as Int.
            size_t depth = 0;
            for (TypePtr t = resolved; t->kind == TypeKind::Yield; t = resolveType(t->args[1]))
                ++depth;
            // A known component fills one field. A variable might hold several fields (a dotted value), so
            // it is taken for one field only when no more fields are left than components to fill them.
            size_t remaining = components.size() - i;
            size_t available = depth > reserve ? depth - reserve : 0;
            // A variable followed by more components than fields left may be a constructor whose fields
            // come later (obs.m.i for m = A of datatype A.{1,2}): undecided too.
            if (isVar(components[i]) && (available > remaining || (remaining > available && available > 0)))
                return nullptr;
            TypePtr field = resolved->args[0];
            // In {| c.x |} with a datatype field, x may be a constructor that still lacks fields.
            // Unifying it with the datatype now would wrongly refuse such an x later.
            if (partialLast && remaining == 1 && isVar(components[i]) && resolveType(field)->kind == TypeKind::DataType)
                return nullptr;
            TypePtr component = resolveType(components[i]);
            std::vector<TypePtr> inner;
            if (component->kind == TypeKind::Yield && resolveType(field)->kind != TypeKind::Yield) {
                // A constructor with fields still to come fills the field (cmd.Put?x): its fields come next.
                for (; component->kind == TypeKind::Yield; component = resolveType(component->args[1]))
                    inner.push_back(component->args[0]);
            }
            try {
                unify(field, component);
            } catch (const UnifyFailure& failure) {
                std::string text = !failure.detail.empty() ?
                                       failure.detail :
                                       "Couldn't match the expected field type " + typeToString(field) +
                                           " with the actual type " + typeToString(components[i]);
                throw TypeError{{span, text}};
            }
            // With cmd : T=>Event and Put : Int=>T, applying Put unifies T with T, leaves Int in
            // `inner`, and makes cmd.Put an Int=>Event. For an ordinary component `inner` is empty
            // and the next field follows directly.
            current = yieldOf(inner, resolved->args[1]);
        }
        return current;
    }

    // A dotted value left undecided while its first part was unknown (`ch.x` for a parameter `ch`) is
    // applied once that part is known, so `ev(inp, 1)` has the type Event rather than (Int=>Event).Int.
    // Where the application fails the value stays undecided and evaluation reports the fault.
    TypePtr settleDots(const TypePtr& type, const SourceSpan& span)
    {
        // Returns the settled type and leaves the nodes it was given as they are, so callers must
        // use the return value.
        TypePtr t = resolveType(type);
        if (t->args.empty())
            return t;
        if (t->kind == TypeKind::Dot && t->undecided) {
            std::vector<TypePtr> parts = dotComponents(t);
            for (TypePtr& part : parts)
                part = settleDots(part, span);
            TypePtr head = resolveType(parts[0]);
            // The head is still unknown, so the value stays undecided and a later call can try
            // again.
            if (head->kind == TypeKind::Var || (head->kind == TypeKind::Dot && head->undecided))
                return t;
            try {
                TypePtr applied = applyComponents(head, {parts.begin() + 1, parts.end()}, span);
                if (applied && !(resolveType(applied)->kind == TypeKind::Dot && resolveType(applied)->undecided))
                    return applied;
            } catch (const TypeError&) {}
            return t;
        }
        // A node is copied only if an argument changed, so types without undecided values keep
        // their identity. A bound variable counts as changed, since the call returns what it
        // resolves to.
        bool changed = false;
        std::vector<TypePtr> args;
        args.reserve(t->args.size());
        for (const TypePtr& arg : t->args) {
            args.push_back(settleDots(arg, span));
            changed |= args.back() != arg;
        }
        if (!changed)
            return t;
        auto copy = std::make_shared<Type>(*t);
        copy->args = std::move(args);
        return copy;
    }

    // a.b: the fields of b's value fill a's remaining fields, or make a dotted pair with a complete a.
    TypePtr inferDot(Expr::Binary& dot, Expr& expr)
    {
        // Reads and clears the flag before the operands are inferred, so it applies to the
        // outermost dot of the listed prefix and not to dots inside it.
        bool partial = std::exchange(partialPrefix_, false);
        TypePtr head = infer(*dot.left);
        TypePtr result = applyComponents(head, dotComponents(infer(*dot.right)), expr.span, 0, partial);
        if (partial && result)
            refuseOverApplied(*dot.left, head, result, expr.span);
        // Null means that the fields could not be told apart; a free variable accepts the
        // expression whatever it is used for.
        return result ? result : makeTypeVar(level_);
    }

    // A prefix of an enumerated event set that gives its channel or constructor more fields than it takes
    // (c.0.0.1 for c of two fields) is a complete value with more after it: no event or datatype value
    // extends it. Only a dotted value whose parts are all known is decided here.
    void refuseOverApplied(const Expr& left, const TypePtr& head, const TypePtr& result, const SourceSpan& span)
    {
        // applyComponents returns a decided Dot when components follow a complete value. With c :
        // Int=>Int=>Event, c.0.0.1 becomes Event.Int and is refused, while c.0 becomes Int=>Event,
        // is no Dot, and passes.
        TypePtr dot = resolveType(result);
        if (dot->kind != TypeKind::Dot || dot->undecided)
            return;
        TypeKind first = resolveType(dotComponents(dot)[0])->kind;
        if (first != TypeKind::Event && first != TypeKind::DataType)
            return;
        auto* var = std::get_if<Expr::Var>(&left.form);
        const char* what = !var || !var->name.binding                           ? "value" :
                           var->name.binding->kind == BindingKind::Channel     ? "channel" :
                           var->name.binding->kind == BindingKind::Constructor ? "constructor" :
                                                                                 "value";
        throw TypeError{{span, std::string("The ") + what + " " + printExpr(left) + " of type " + typeToString(head) +
                                   " is given more fields than it takes (in an enumerated event set)"}};
    }

    // ----------------------------------------------------------------------------------------------
    // Patterns

    TypePtr inferPattern(Pattern& pattern, const std::unordered_map<uint64_t, TypePtr>* annotated = nullptr)
    {
        // Besides returning the pattern's type, this records a type for each name it binds, so it
        // must run before the expressions that use those names. `annotated` is given for
        // definitions alone; parameters and generators leave it null.
        return std::visit(
            [&](auto& form) -> TypePtr {
                using F = std::decay_t<decltype(form)>;
                if constexpr (std::is_same_v<F, Pattern::Variable>) {
                    const BindingPtr& binding = form.name.binding;
                    if (!binding)
                        return makeTypeVar(level_);
                    // Such a name is matched against, so it keeps its declared type; recording a
                    // new one would replace it.
                    if (binding->kind == BindingKind::Constructor || binding->kind == BindingKind::Channel)
                        return typeOfName(form.name);
                    if (annotated) {
                        // A definition's pattern: its names have their group's types already.
                        auto found = annotated->find(binding->id);
                        if (found != annotated->end())
                            return found->second;
                        // checkGroup has already made a type for this name, which other members of
                        // the group may be using. Returning it keeps the pattern linked to them.
                        auto existing = types_.find(binding->id);
                        if (existing != types_.end())
                            return existing->second;
                    }
                    TypePtr type = makeTypeVar(level_);
                    types_[binding->id] = type;
                    return type;
                } else if constexpr (std::is_same_v<F, Pattern::Wildcard>) {
                    return makeTypeVar(level_);
                } else if constexpr (std::is_same_v<F, Pattern::IntLiteral>) {
                    return TInt();
                } else if constexpr (std::is_same_v<F, Pattern::BoolLiteral>) {
                    return TBool();
                } else if constexpr (std::is_same_v<F, Pattern::CharLiteral>) {
                    return TChar();
                } else if constexpr (std::is_same_v<F, Pattern::StringLiteral>) {
                    return TSeq(TChar());
                } else if constexpr (std::is_same_v<F, Pattern::Tuple>) {
                    std::vector<TypePtr> elements;
                    for (const PatternPtr& element : form.elements)
                        elements.push_back(inferPattern(*element, annotated));
                    return tuple(std::move(elements));
                } else if constexpr (std::is_same_v<F, Pattern::Sequence> || std::is_same_v<F, Pattern::Set>) {
                    // The items share one element type. An empty pattern leaves it free, so <>
                    // matches a sequence of whatever type.
                    TypePtr element = makeTypeVar(level_);
                    for (const PatternPtr& item : form.elements)
                        expect(element, inferPattern(*item, annotated), item->span);
                    return std::is_same_v<F, Pattern::Sequence> ? TSeq(element) : TSet(element);
                } else if constexpr (std::is_same_v<F, Pattern::Concat>) {
                    TypePtr sequence = TSeq(makeTypeVar(level_));
                    expect(sequence, inferPattern(*form.left, annotated), form.left->span);
                    expect(sequence, inferPattern(*form.right, annotated), form.right->span);
                    return sequence;
                } else if constexpr (std::is_same_v<F, Pattern::Dot>) {
                    // Works like a dotted expression: for Put : Int=>T the pattern Put.x gives x
                    // the type Int and is itself a T.
                    TypePtr head = inferPattern(*form.left, annotated);
                    TypePtr result =
                        applyComponents(head, dotComponents(inferPattern(*form.right, annotated)), pattern.span);
                    return result ? result : makeTypeVar(level_);
                } else {
                    // Both sides describe the same value, so they must have one type.
                    TypePtr left = inferPattern(*form.left, annotated);
                    expect(left, inferPattern(*form.right, annotated), form.right->span);
                    return left;
                }
            },
            pattern.form);
    }

    // ----------------------------------------------------------------------------------------------
    // Expressions

    enum class Source { Set, Seq, Either };

    // Generators bind their patterns to the elements of a set (or sequence); guards are booleans.
    void checkStmts(std::vector<Stmt>& stmts, Source source)
    {
        // Statements are taken in order, so the names bound by one generator have their types
        // before later generators and guards are inferred.
        for (Stmt& stmt : stmts) {
            TypePtr type = infer(*stmt.expr);
            if (!stmt.pattern) {
                expect(TBool(), type, stmt.expr->span);
                continue;
            }
            TypePtr element = makeTypeVar(level_);
            TypePtr resolved = resolveType(type);
            // With Either, the source counts as a sequence only if it is already known to be one.
            // An unknown type, such as a parameter's, is taken for a set and fixed as such by the
            // next line.
            bool sequence = source == Source::Seq || (source == Source::Either && resolved->kind == TypeKind::Seq);
            expect(sequence ? TSeq(element) : TSet(element), type, stmt.expr->span);
            expect(element, inferPattern(*stmt.pattern), stmt.pattern->span);
        }
    }

    void checkEvents(const ExprPtr& events)
    {
        // A null pointer stands for an operator written without an event set and is passed over.
        if (events)
            check(*events, TSet(TEvent()));
    }

    // Renaming and linking pairs: both sides are events (or channels with fields to come) of one type.
    void inferPairs(std::vector<ExprPair>& pairs)
    {
        // Each side is followed through its open fields and must end in Event. The two whole types
        // are then unified, so the open fields have to match as well: c : Int=>Event may be paired
        // with another Int=>Event channel, but not with a Bool=>Event one.
        for (ExprPair& pair : pairs) {
            TypePtr from = infer(*pair.from);
            TypePtr to = infer(*pair.to);
            SourceSpan span = pair.from->span.to(pair.to->span);
            for (const TypePtr& side : {from, to}) {
                TypePtr event = resolveType(side);
                while (event->kind == TypeKind::Yield)
                    event = resolveType(event->args[1]);
                bool undecided = event->kind == TypeKind::Var || (event->kind == TypeKind::Dot && event->undecided);
                if (!undecided && event->kind != TypeKind::Event)
                    throw TypeError{{span, "Couldn't match the expected type Event with the actual type " +
                                               typeToString(side) + " (in a renaming or link)"}};
            }
            expect(from, to, span);
        }
    }

    // The element type of `{| e1, e2 |}`: what the listed prefixes complete to (events, or the values of
    // a datatype).
    TypePtr eventSetElement(std::vector<ExprPtr>& elements)
    {
        TypePtr element = makeTypeVar(level_);
        for (const ExprPtr& item : elements) {
            // The flag is set just for an item that is itself a dot, because inferDot is what
            // consumes it; otherwise it could reach a dot deeper inside another kind of
            // expression.
            auto* dot = std::get_if<Expr::Binary>(&item->form);
            partialPrefix_ = dot && dot->op == BinaryOp::Dot;
            TypePtr type = resolveType(infer(*item));
            partialPrefix_ = false;
            // An item may stop short of a full value: {| c |} with c : Int=>Event counts as Event,
            // because the set holds what c completes to.
            while (type->kind == TypeKind::Yield)
                type = resolveType(type->args[1]);
            if (type->kind == TypeKind::Dot) {
                // A prefix such as ch.x with ch a parameter: its head decides, once it is known.
                type = resolveType(dotComponents(type)[0]);
                while (type->kind == TypeKind::Yield)
                    type = resolveType(type->args[1]);
            }
            // Nothing is known about the item yet, so it neither fixes the element type nor fails.
            if (type->kind == TypeKind::Var)
                continue;
            if (type->kind == TypeKind::Event || type->kind == TypeKind::DataType)
                expect(element, type, item->span);
            else
                throw TypeError{{item->span, "Couldn't match the expected type Event with the actual type " +
                                                 typeToString(type) + " (in an enumerated event set)"}};
        }
        // No item decided the type, or the list is empty, so the set is taken to hold events. The
        // variable is free and has no classes, so this unify cannot fail.
        if (isVar(element))
            unify(element, TEvent());
        return TSet(element);
    }

    TypePtr inferApplication(Expr::App& app, const SourceSpan& span)
    {
        TypePtr function = resolveType(infer(*app.function));
        std::vector<TypePtr> args;
        for (const ExprPtr& arg : app.args)
            args.push_back(infer(*arg));
        // Applying an unknown function, such as a parameter f in f(1), fixes its type from the
        // arguments: f becomes (Int) -> r with r free. A later f(1, 2) then fails on the number of
        // arguments.
        if (function->kind == TypeKind::Var) {
            TypePtr result = makeTypeVar(level_);
            expect(function, TFunction(args, result), app.function->span);
            return result;
        }
        if (function->kind != TypeKind::Function) {
            throw TypeError{
                {app.function->span, "This expression is applied to arguments but is not a function: it has type " +
                                         typeToString(function)}};
        }
        // The last entry of args is the result, so a function type with three entries takes two
        // arguments.
        size_t expected = function->args.size() - 1;
        if (expected != args.size()) {
            std::string name;
            if (auto* var = std::get_if<Expr::Var>(&app.function->form))
                name = var->name.text + " ";
            throw TypeError{{span, "The function " + name + "of type " + typeToString(function) + " takes " +
                                       std::to_string(expected) + (expected == 1 ? " argument" : " arguments") +
                                       " but is applied to " + std::to_string(args.size())}};
        }
        for (size_t i = 0; i < args.size(); ++i)
            expect(function->args[i], args[i], app.args[i]->span);
        // Recognises a built-in just when it is called by its own name; passed around as a value
        // it keeps its general type.
        if (auto* var = std::get_if<Expr::Var>(&app.function->form);
            var && var->name.binding && var->name.binding->kind == BindingKind::BuiltIn)
            return refinedBuiltInResult(var->name.binding->name, args, function->args.back());
        return function->args.back();
    }

    // productions(x) and extensions(x) take a channel or constructor with some fields given; their
    // results follow from the fields still to come.
    TypePtr refinedBuiltInResult(const std::string& name, const std::vector<TypePtr>& args, const TypePtr& result)
    {
        if ((name != "productions" && name != "extensions") || args.size() != 1)
            return result;
        // With c : Int=>Bool=>Event, productions(c) gives Set(Event), extensions(c) gives
        // Set(Int.Bool) and extensions(c.0) gives Set(Bool). If the value is already complete,
        // extensions has no fields to describe and the general result is kept.
        std::vector<TypePtr> fields;
        TypePtr type = resolveType(args[0]);
        for (; type->kind == TypeKind::Yield; type = resolveType(type->args[1]))
            fields.push_back(type->args[0]);
        if (type->kind != TypeKind::Event && type->kind != TypeKind::DataType)
            return result;
        if (name == "productions")
            return TSet(type);
        return fields.empty() ? result : TSet(dotOf(fields));
    }

    TypePtr inferPrefix(Expr::Prefix& prefix)
    {
        TypePtr current;
        auto* dot = std::get_if<Expr::Binary>(&prefix.event->form);
        // The dot is taken apart here because inferDot reserves no fields. For c : Int=>Int=>Event
        // in c.x?y with x unknown, inferDot would find x ambiguous; reserving one field for ?y
        // leaves one for x, so x is an Int.
        if (dot && dot->op == BinaryOp::Dot && !prefix.fields.empty()) {
            // c.x?y: x fills at most the fields that ?y leaves.
            TypePtr head = infer(*dot->left);
            current =
                applyComponents(head, dotComponents(infer(*dot->right)), prefix.event->span, prefix.fields.size());
            if (!current)
                current = makeTypeVar(level_);
        } else {
            current = infer(*prefix.event);
        }
        // Once the fields cannot be told apart, `current` is null and must not be used. The
        // remaining fields are still inferred, so their names get types and errors inside them are
        // found.
        bool undecided = false;
        for (size_t i = 0; i < prefix.fields.size(); ++i) {
            PrefixField& field = prefix.fields[i];
            if (field.kind == PrefixField::Kind::Output) {
                TypePtr value = infer(*field.value);
                if (!undecided) {
                    // Reserves one field for each communication field that still follows.
                    current = applyComponents(current, dotComponents(value), field.span, prefix.fields.size() - i - 1);
                    undecided = !current;
                }
                continue;
            }
            TypePtr pattern = inferPattern(*field.pattern);
            // In ?x:S the set S must hold values of x's type, which also gives x its type when S
            // is known.
            if (field.restriction)
                check(*field.restriction, TSet(pattern));
            if (undecided)
                continue;
            TypePtr resolved = resolveType(current);
            bool last = i + 1 == prefix.fields.size();
            // For c : Int=>Bool=>Event, c?x gives x the type Int.Bool and leaves Event. An input
            // that is not a bare unknown, such as ?(a, b), goes through applyComponents further
            // down.
            if (last && resolved->kind == TypeKind::Yield && isVar(pattern)) {
                // The last input takes all the fields that remain.
                std::vector<TypePtr> rest;
                TypePtr t = resolved;
                for (; t->kind == TypeKind::Yield; t = resolveType(t->args[1]))
                    rest.push_back(t->args[0]);
                expect(pattern, dotOf(rest), field.span);
                current = t;
                continue;
            }
            // In c?x?y with c : Int=>Bool=>Event, x takes Int here, and y as the last input takes
            // Bool above.
            if (resolved->kind == TypeKind::Yield && isVar(pattern)) {
                // An input before another field takes one field.
                expect(resolved->args[0], pattern, field.span);
                current = resolved->args[1];
                continue;
            }
            current = applyComponents(current, dotComponents(pattern), field.span, prefix.fields.size() - i - 1);
            undecided = !current;
        }
        // Fails if a field is left open, as in c -> STOP for c : Int=>Event, or if something
        // follows a complete event. A value that is still undecided passes, because unify leaves
        // it unconstrained.
        if (!undecided) {
            try {
                unify(TEvent(), current);
            } catch (const UnifyFailure&) {
                throw TypeError{
                    {prefix.event->span.to(prefix.fields.empty() ? prefix.event->span : prefix.fields.back().span),
                     "Couldn't match the expected type Event with the actual type " + typeToString(current) +
                         " (a prefix needs a complete event)"}};
            }
        }
        // Comes last, since the body uses the names bound by the inputs. Before that, lookup would
        // find no entry for them and hand out unrelated variables.
        check(*prefix.body, TProc());
        return TProc();
    }

    TypePtr infer(Expr& expr)
    {
        // Works from the leaves up: operands are inferred, unified with what the operator needs,
        // and the result type is built from that. A mismatch throws TypeError out to the nearest
        // guarded step. A form without a branch here gets a free variable and is accepted.
        return std::visit(
            [&](auto& form) -> TypePtr {
                using F = std::decay_t<decltype(form)>;
                if constexpr (std::is_same_v<F, Expr::Var>) {
                    return typeOfName(form.name);
                } else if constexpr (std::is_same_v<F, Expr::IntLiteral>) {
                    return TInt();
                } else if constexpr (std::is_same_v<F, Expr::BoolLiteral>) {
                    return TBool();
                } else if constexpr (std::is_same_v<F, Expr::CharLiteral>) {
                    return TChar();
                } else if constexpr (std::is_same_v<F, Expr::StringLiteral>) {
                    return TSeq(TChar());
                } else if constexpr (std::is_same_v<F, Expr::App>) {
                    return inferApplication(form, expr.span);
                } else if constexpr (std::is_same_v<F, Expr::Unary>) {
                    switch (form.op) {
                    case UnaryOp::Negate: check(*form.operand, TInt()); return TInt();
                    case UnaryOp::Length: check(*form.operand, TSeq(makeTypeVar(level_))); return TInt();
                    case UnaryOp::Not: check(*form.operand, TBool()); return TBool();
                    }
                    return TInt();
                } else if constexpr (std::is_same_v<F, Expr::Binary>) {
                    return inferBinary(form, expr);
                } else if constexpr (std::is_same_v<F, Expr::If>) {
                    check(*form.condition, TBool());
                    // The first branch's type is what the second is checked against, so a mismatch
                    // is reported at the else branch.
                    TypePtr type = infer(*form.thenBranch);
                    check(*form.elseBranch, type);
                    return type;
                } else if constexpr (std::is_same_v<F, Expr::Let>) {
                    // Runs the full grouping and generalising for the let's own definitions, so
                    // they can be polymorphic. Their errors are recorded, not thrown, and the body
                    // is still checked.
                    checkDecls(form.decls);
                    return infer(*form.body);
                } else if constexpr (std::is_same_v<F, Expr::Lambda>) {
                    std::vector<TypePtr> params;
                    for (const PatternPtr& param : form.params)
                        params.push_back(inferPattern(*param));
                    return TFunction(std::move(params), infer(*form.body));
                } else if constexpr (std::is_same_v<F, Expr::Tuple>) {
                    std::vector<TypePtr> elements;
                    for (const ExprPtr& element : form.elements)
                        elements.push_back(infer(*element));
                    return tuple(std::move(elements));
                } else if constexpr (std::is_same_v<F, Expr::SetEnum> || std::is_same_v<F, Expr::SeqEnum>) {
                    constexpr bool isSet = std::is_same_v<F, Expr::SetEnum>;
                    // The class sits on the variable, so a function as an element is refused as
                    // soon as the first item binds it. Sequences make no such demand.
                    TypePtr element = makeTypeVar(level_, isSet ? ClassSet : 0);
                    for (const ExprPtr& item : form.elements)
                        check(*item, element);
                    return isSet ? TSet(element) : TSeq(element);
                } else if constexpr (std::is_same_v<F, Expr::SetRange> || std::is_same_v<F, Expr::SeqRange>) {
                    check(*form.from, TInt());
                    // An open range such as {0..} has no upper bound to check.
                    if (form.to)
                        check(*form.to, TInt());
                    return std::is_same_v<F, Expr::SetRange> ? TSet(TInt()) : TSeq(TInt());
                } else if constexpr (std::is_same_v<F, Expr::SetComprehension> ||
                                     std::is_same_v<F, Expr::SeqComprehension>) {
                    constexpr bool isSet = std::is_same_v<F, Expr::SetComprehension>;
                    // The generators come before the elements, because the elements use the names
                    // they bind.
                    checkStmts(form.stmts, isSet ? Source::Set : Source::Seq);
                    TypePtr element = makeTypeVar(level_, isSet ? ClassSet : 0);
                    for (const ExprPtr& item : form.elements)
                        check(*item, element);
                    return isSet ? TSet(element) : TSeq(element);
                } else if constexpr (std::is_same_v<F, Expr::EventSetEnum>) {
                    return eventSetElement(form.elements);
                } else if constexpr (std::is_same_v<F, Expr::EventSetComprehension>) {
                    checkStmts(form.stmts, Source::Set);
                    return eventSetElement(form.elements);
                } else if constexpr (std::is_same_v<F, Expr::MapLiteral>) {
                    TypePtr key = makeTypeVar(level_, ClassSet);
                    TypePtr value = makeTypeVar(level_);
                    for (const ExprPtr& item : form.keys)
                        check(*item, key);
                    for (const ExprPtr& item : form.values)
                        check(*item, value);
                    return mapOf(key, value);
                } else if constexpr (std::is_same_v<F, Expr::Prefix>) {
                    return inferPrefix(form);
                } else if constexpr (std::is_same_v<F, Expr::Guard>) {
                    check(*form.condition, TBool());
                    check(*form.body, TProc());
                    return TProc();
                } else if constexpr (std::is_same_v<F, Expr::ProcessBinary>) {
                    check(*form.left, TProc());
                    checkEvents(form.events);
                    check(*form.right, TProc());
                    return TProc();
                } else if constexpr (std::is_same_v<F, Expr::AlphabetisedParallel>) {
                    check(*form.left, TProc());
                    checkEvents(form.leftAlphabet);
                    checkEvents(form.rightAlphabet);
                    check(*form.right, TProc());
                    return TProc();
                } else if constexpr (std::is_same_v<F, Expr::LinkedParallel>) {
                    check(*form.left, TProc());
                    // Link generators bind names that the link pairs use, so they are checked
                    // first.
                    checkStmts(form.stmts, Source::Either);
                    inferPairs(form.links);
                    check(*form.right, TProc());
                    return TProc();
                } else if constexpr (std::is_same_v<F, Expr::Hiding> || std::is_same_v<F, Expr::Projection>) {
                    check(*form.process, TProc());
                    checkEvents(form.events);
                    return TProc();
                } else if constexpr (std::is_same_v<F, Expr::Rename>) {
                    check(*form.process, TProc());
                    checkStmts(form.stmts, Source::Either);
                    inferPairs(form.pairs);
                    return TProc();
                } else if constexpr (std::is_same_v<F, Expr::Replicated>) {
                    checkEvents(form.events);
                    checkStmts(form.linkStmts, Source::Either);
                    inferPairs(form.links);
                    // Sequential composition runs its processes in the order of the generator, so
                    // it needs a sequence; the other replicated operators take a set as well. The
                    // alphabet and the body come after the generators because they may use their
                    // names.
                    bool overSequence = form.op == ReplicatedOp::SequentialComposition;
                    checkStmts(form.stmts, overSequence ? Source::Seq : Source::Either);
                    checkEvents(form.alphabet);
                    check(*form.body, TProc());
                    return TProc();
                } else {
                    return makeTypeVar(level_);
                }
            },
            expr.form);
    }

    TypePtr inferBinary(Expr::Binary& binary, Expr& expr)
    {
        switch (binary.op) {
        case BinaryOp::Concat: {
            TypePtr sequence = TSeq(makeTypeVar(level_));
            check(*binary.left, sequence);
            check(*binary.right, sequence);
            return sequence;
        }
        case BinaryOp::Times:
        case BinaryOp::Divide:
        case BinaryOp::Modulo:
        case BinaryOp::Plus:
        case BinaryOp::Minus:
            check(*binary.left, TInt());
            check(*binary.right, TInt());
            return TInt();
        case BinaryOp::Dot: return inferDot(binary, expr);
        case BinaryOp::Equal:
        case BinaryOp::NotEqual:
        case BinaryOp::Less:
        case BinaryOp::Greater:
        case BinaryOp::LessEqual:
        case BinaryOp::GreaterEqual: {
            bool equality = binary.op == BinaryOp::Equal || binary.op == BinaryOp::NotEqual;
            // The demand is placed on the shared variable and takes effect when the left operand
            // binds it. Comparing two processes with == therefore fails on ClassEq, while < on two
            // sets of integers passes.
            TypePtr operand = makeTypeVar(level_, equality ? ClassEq : ClassOrd);
            check(*binary.left, operand);
            check(*binary.right, operand);
            return TBool();
        }
        case BinaryOp::And:
        case BinaryOp::Or:
            check(*binary.left, TBool());
            check(*binary.right, TBool());
            return TBool();
        }
        return TBool();
    }

    // Schemes from earlier input, read by lookup and not changed. Null when a file is checked from
    // scratch.
    std::shared_ptr<const TypeEnvironment> base_;
    std::shared_ptr<const RenamerEnvironment> names_;
    // Binding id to type: schemes for finished definitions, types still open for names being
    // checked. Parameters, generators and let names stay here too, and extendedEnvironment sorts
    // them out.
    std::unordered_map<uint64_t, TypePtr> types_;
    // Filled by collectNodes with pointers into the checked tree.
    std::unordered_map<uint64_t, const TypeScheme*> annotations_;
    std::unordered_map<uint64_t, TypePtr> memberParameters_; // member binding id -> its module's parameter types
    std::vector<ErrorMessage> errors_;
    // Starts at 1 so that generalise(type, 0) in checkedExpression also quantifies the variables
    // made outside a declaration group.
    uint32_t level_ = 1;
    bool partialPrefix_ = false; // the dotted value inferred next is a prefix of an enumerated event set
};

bool isDefinitionKind(BindingKind kind)
{
    return kind != BindingKind::Local && kind != BindingKind::TypeVariable;
}

// The environment after checking `decls` over `base`: the new definitions' schemes replace any of the
// same binding; `definitions` lists the level's definitions in declaration order.
std::shared_ptr<const TypeEnvironment> extendedEnvironment(const std::shared_ptr<const TypeEnvironment>& base,
                                                           Checker& checker, const std::vector<DeclPtr>& decls,
                                                           const RenamerEnvironment& names)
{
    // Works on a copy, so sessions that still hold the base environment keep seeing it unchanged.
    auto environment = std::make_shared<TypeEnvironment>();
    if (base)
        *environment = *base;
    // Only the definitions of the level are kept: not parameters, generators or let definitions.
    const std::unordered_map<uint64_t, TypePtr>& checked = checker.types();
    // Starts from the definitions of the base, so a binding that comes up again gets its new type
    // but is not listed twice.
    std::unordered_set<uint64_t> seen;
    for (const BindingPtr& binding : environment->definitions)
        seen.insert(binding->id);
    // A binding that has no type in this check is passed over without an error.
    auto define = [&](const BindingPtr& binding) {
        auto type = checked.find(binding->id);
        if (type == checked.end())
            return;
        environment->types[binding->id] = type->second;
        if (seen.insert(binding->id).second)
            environment->definitions.push_back(binding);
    };
    std::function<void(const std::vector<DeclPtr>&)> note = [&](const std::vector<DeclPtr>& level) {
        for (const DeclPtr& decl : level) {
            if (std::holds_alternative<Decl::TypeAnnotation>(decl->form) ||
                std::holds_alternative<Decl::Assert>(decl->form) || std::holds_alternative<Decl::Print>(decl->form) ||
                std::holds_alternative<Decl::Transparent>(decl->form) ||
                std::holds_alternative<Decl::External>(decl->form))
                continue;
            // Private members are kept along with exported ones, and nested modules are handled by
            // the recursion.
            if (auto* module = std::get_if<Decl::Module>(&decl->form)) {
                note(module->privateDecls);
                note(module->exportedDecls);
                continue;
            }
            if (auto* instance = std::get_if<Decl::Instance>(&decl->form)) {
                auto module =
                    instance->name.binding ? names.modules.find(instance->name.binding->id) : names.modules.end();
                if (module == names.modules.end())
                    continue;
                for (const auto& [key, binding] : module->second->exported)
                    define(binding);
                continue;
            }
            bool isPattern = std::holds_alternative<Decl::PatternBinding>(decl->form);
            // forEachName also reaches names that are merely used, in bodies for example. A name
            // counts as a definition if its span is the place where its binding was defined, which
            // is tested below.
            forEachName(*decl, [&](Name& name) {
                if (!name.binding || !isDefinitionKind(name.binding->kind))
                    return;
                if (name.binding->kind == BindingKind::Module || name.binding->kind == BindingKind::BuiltIn)
                    return;
                if (isPattern &&
                    (name.binding->kind == BindingKind::Constructor || name.binding->kind == BindingKind::Channel))
                    return;
                if (name.span != name.binding->definedAt)
                    return; // a use, not the definition
                define(name.binding);
            });
        }
    };
    note(decls);
    // What was typed but is no definition of this level, such as parameters and let names, is kept
    // apart, so it does not appear in `definitions`.
    for (const auto& [id, type] : checked)
        if (!environment->types.count(id))
            environment->localTypes[id] = type;
    return environment;
}

Session withTypes(const Session& session, std::shared_ptr<const TypeEnvironment> types)
{
    // Copies the session and exchanges just the types, leaving the one the monad holds unchanged
    // until setSession.
    Session result = session;
    result.types = std::move(types);
    return result;
}

void throwIfErrors(Checker& checker)
{
    // Moves the messages out of the checker, so it should be the last look at errors().
    if (!checker.errors().empty())
        throw FrontEndError::sourceError(std::move(checker.errors()));
}

TypePtr checkedExpression(CSPMMonad& monad, const ExprPtr& expr, const TypePtr* expected)
{
    // A null `expected` means that a type of whatever shape will do. The comparison uses the
    // settled type, so a dotted value resolved late is compared in its final form.
    const Session& session = monad.getSession();
    Checker checker(session.types, session.renamer);
    TypePtr type;
    checker.guardedTop(expr->span, [&] {
        type = checker.inferTopExpr(*expr);
        if (expected)
            checker.expect(*expected, type, expr->span);
    });
    // Must come before generalise: after an error in the step above, `type` may still be null.
    throwIfErrors(checker);
    return generalise(type, 0);
}

} // namespace

std::shared_ptr<const TypeEnvironment> emptyTypeEnvironment()
{
    static const auto empty = std::make_shared<const TypeEnvironment>();
    return empty;
}

TypePtr builtInType(const BindingPtr& binding)
{
    // Null means either that the binding is not built in or that the table has no type for it. The
    // table is built once, on the first call that needs it.
    if (!binding || binding->kind != BindingKind::BuiltIn)
        return nullptr;
    static const auto types = makeBuiltInTypes();
    auto found = types.find(binding->name);
    return found == types.end() ? nullptr : found->second;
}

std::vector<NamedType> topLevelTypes(const Session& session)
{
    // Maps each binding id to one name currently in scope. Definitions that have been shadowed
    // have no entry and drop out below, and the result follows the order of definition. The stored
    // pointers refer to keys of the session's own map.
    std::unordered_map<uint64_t, const std::string*> names;
    for (const auto& [key, binding] : session.renamer->names) {
        const std::string*& name = names[binding->id];
        if (!name)
            name = &key;
    }
    std::vector<NamedType> result;
    for (const BindingPtr& binding : session.types->definitions) {
        auto name = names.find(binding->id);
        if (name != names.end())
            result.push_back({*name->second, typeOfBinding(session, binding)});
    }
    return result;
}

namespace {

template <class Check>
std::map<uint64_t, TypePtr> localTypes(const Session& session, const SourceSpan& span, Check&& check)
{
    // Errors are deliberately left in the checker: if the check stops early, the caller still gets
    // the types found up to that point. They are neither settled nor generalised, except for let
    // definitions that were finished.
    Checker checker(session.types, session.renamer);
    checker.guardedTop(span, [&] { check(checker); });
    return {checker.types().begin(), checker.types().end()};
}

} // namespace

std::map<uint64_t, TypePtr> typesOfLocalDefinitions(const Session& session, const Expr& expr)
{
    // infer takes a mutable Expr, but its results go to the checker's map and not into the tree.
    return localTypes(session, expr.span, [&](Checker& checker) { checker.inferTopExpr(const_cast<Expr&>(expr)); });
}

std::map<uint64_t, TypePtr> typesOfLocalDefinitions(const Session& session, const AssertionPtr& assertion)
{
    return localTypes(session, assertion->span, [&](Checker& checker) { checker.checkAssertion(*assertion); });
}

TypePtr typeOfBinding(const Session& session, const BindingPtr& binding)
{
    // Null for a missing binding as well as for one whose type the session does not know.
    // Built-ins are answered from their table, since the environment lists just definitions.
    if (!binding)
        return nullptr;
    if (TypePtr builtIn = builtInType(binding))
        return builtIn;
    auto found = session.types->types.find(binding->id);
    return found == session.types->types.end() ? nullptr : found->second;
}

std::vector<DeclPtr> typeCheckFile(CSPMMonad& monad, const RenamedFile& file)
{
    const Session& session = monad.getSession();
    // Checking recurses per level of nesting: it runs on a stack made for the deepest the parser accepts.
    auto types = callOnLargeStack([&] {
        // Without a base the file is checked on its own, and the new environment replaces the
        // session's instead of adding to it.
        Checker checker(nullptr, session.renamer);
        checker.checkDecls(file.decls);
        throwIfErrors(checker);
        return extendedEnvironment(nullptr, checker, file.decls, *session.renamer);
    });
    // Reached just when there were no errors, so a file that fails to check leaves the session as
    // it was.
    monad.setSession(withTypes(session, std::move(types)));
    return file.decls;
}

TypePtr typeOfExp(CSPMMonad& monad, const ExprPtr& expr)
{
    return checkedExpression(monad, expr, nullptr);
}

void ensureExpressionIsOfType(CSPMMonad& monad, const TypePtr& expected, const ExprPtr& expr)
{
    // The type itself is dropped; a mismatch is reported by the exception.
    checkedExpression(monad, expr, &expected);
}

InteractiveStmt typeCheckInteractiveStmt(CSPMMonad& monad, const InteractiveStmt& stmt)
{
    const Session& session = monad.getSession();
    if (auto* expr = std::get_if<ExprPtr>(&stmt.form)) {
        // Expressions and assertions are checked but change nothing in the session.
        checkedExpression(monad, *expr, nullptr);
        return stmt;
    }
    Checker checker(session.types, session.renamer);
    if (auto* assertion = std::get_if<AssertionPtr>(&stmt.form)) {
        checker.guardedTop((*assertion)->span, [&] { checker.checkAssertion(**assertion); });
        throwIfErrors(checker);
        return stmt;
    }
    // Declarations do extend the session: they are checked over its current types, and their
    // schemes are added to those already known.
    const auto& decls = std::get<std::vector<DeclPtr>>(stmt.form);
    checker.checkDecls(decls);
    throwIfErrors(checker);
    monad.setSession(withTypes(session, extendedEnvironment(session.types, checker, decls, *session.renamer)));
    return stmt;
}

} // namespace ScriptFront
