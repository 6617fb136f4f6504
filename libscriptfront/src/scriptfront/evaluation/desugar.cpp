/*
 * Turns syntax trees into core trees and binds a script's top level in two passes. The first pass
 * enters names in the environment's globals, as closures without clauses, thunks without code and
 * bare symbols; the second compiles the bodies and fills in those same objects, so a function can
 * be referred to before its body exists. While bodies are compiled, a stack of scopes mirrors the
 * frames the evaluator will have, and a name becomes a depth and slot in that stack or else the
 * value of a global. Ordinary errors of the second pass are gathered over the declarations and
 * thrown together.
 */
#include "scriptfront/evaluation/desugar.h"

#include <deque>
#include <mutex>

#include "scriptfront/evaluation/builtin_values.h"
#include "scriptfront/evaluation/evaluation_context.h"
#include "scriptfront/evaluation/evaluator.h"
#include "scriptfront/evaluation/function_value.h"
#include "scriptfront/evaluation/process_calls.h"
#include "scriptfront/evaluation/thunk.h"
#include "scriptfront/evaluation/value_printer.h"

namespace ScriptFront {

namespace {

// Guards both the process hook and the list of placeholder extensions in unsupported. It is not
// recursive, so it must not be held while code runs that may compile another expression.
std::mutex hookMutex;
Desugarer::ExtensionHook& processHook()
{
    static Desugarer::ExtensionHook hook;
    return hook;
}

// Symbols, datatypes and event universes live as long as the process.
std::mutex symbolMutex;
// Channels and constructors of all loads draw from this one counter under symbolMutex, so a symbol
// made later has the higher order.
uint64_t nextSymbolOrder = 1;

// The symbol sits in a deque that is never freed, so its address stays valid for the values that
// point to it. The caller still has to set bare and, for constructors, dataType; fieldSets come in
// the second pass.
Symbol* newSymbol(Symbol::Kind kind, const std::string& name, uint32_t arity)
{
    static std::deque<Symbol>* symbols = new std::deque<Symbol>();
    std::lock_guard<std::mutex> lock(symbolMutex);
    Symbol& s = symbols->emplace_back();
    s.kind = kind;
    s.name = name;
    s.order = nextSymbolOrder++;
    s.arity = arity;
    return &s;
}

DataTypeInfo* newDataType(const std::string& name)
{
    static std::deque<DataTypeInfo>* types = new std::deque<DataTypeInfo>();
    std::lock_guard<std::mutex> lock(symbolMutex);
    DataTypeInfo& d = types->emplace_back();
    d.name = name;
    return &d;
}

EventUniverse* newUniverse(const EventUniverse* from)
{
    static std::deque<EventUniverse>* universes = new std::deque<EventUniverse>();
    std::lock_guard<std::mutex> lock(symbolMutex);
    EventUniverse& u = universes->emplace_back();
    // The channel list is copied, so channels added to the new universe do not show up in the one
    // it started from. A null `from` gives an empty universe.
    if (from)
        u.channels = from->channels;
    return &u;
}

// A.B of two sets in a declaration: every dotted value a.b; (A, B): every tuple.
Value productOf(const std::vector<Value>& sets, bool tuples, const SourceSpan& span)
{
    // Walks the sets depth first with `current` holding one element from each set so far. For
    // {1,2} and {3} the tuples come out as (1,3) and (2,3), and an empty set anywhere leaves the
    // result empty. The number of results is the product of the sizes before duplicates, so this
    // is for sets that can be enumerated. The dotted form needs at least one set, since it starts
    // from the last part.
    std::vector<Value> out;
    std::vector<Value> current;
    auto rec = [&](auto&& self, size_t i) -> void {
        if (i == sets.size()) {
            if (tuples) {
                out.push_back(makeTuple(current));
            } else {
                Value v = current.back();
                // Dots are joined from the right: for a, b, c it starts with c, then makes b.c,
                // then a.(b.c). The counter is tested before it is lowered, so k takes the values
                // 1 and 0 here, and a single part skips the loop.
                for (size_t k = current.size() - 1; k-- > 0;)
                    v = dotValues(current[k], v, span);
                out.push_back(v);
            }
            return;
        }
        for (const Value& x : setElements(sets[i], span)) {
            current.push_back(x);
            self(self, i + 1);
            // Undoes the push, so that the next element of this set takes the same position.
            current.pop_back();
        }
    };
    rec(rec, 0);
    return makeSet(std::move(out));
}

// Unlike tupleProduct, this enumerates its sets as soon as it is called.
Value dotProduct(const std::vector<Value>& args, const SourceSpan& span)
{
    std::vector<Value> sets;
    for (const Value& a : args) {
        Value v = a.forced();
        // This is what lets a subtype pass a bare constructor as the first factor: it becomes a
        // set of one element, forced all the way down first.
        if (v.kind() != ValueKind::Set) // a single value stands for itself
            v = makeSet({deepForce(v)});
        sets.push_back(v);
    }
    return productOf(sets, false, span);
}

// Chooses between two results. When every argument is an explicit set the tuples are made at once;
// otherwise the sets themselves are kept and the set of tuples stays symbolic.
Value tupleProduct(const std::vector<Value>& args, const SourceSpan& span)
{
    std::vector<Value> sets;
    bool explicitSets = true;
    for (const Value& a : args) {
        sets.push_back(a.forced());
        // The kind is tested before as<SetValue>, because an argument may turn out not to be a
        // set. Once one argument fails the test the flag stays false, though the remaining ones
        // are still forced and stored.
        explicitSets = explicitSets && sets.back().kind() == ValueKind::Set && sets.back().as<SetValue>().isExplicit();
    }
    if (explicitSets)
        return productOf(sets, true, span);
    // A datatype's own set among them (datatype F = And.(F, F)), or an infinite one: members are tested
    // part by part, and the tuples are made only when someone enumerates them.
    for (const Value& set : sets)
        if (set.kind() != ValueKind::Set)
            evaluationError(span, "Expected a set, found " + printValueSafely(set));
    // In this form `elements` holds the component sets in order, not the members. Writing through
    // the const_cast is possible because the value was made on this line and nobody else has it
    // yet.
    Value tuples = makeSpecialSet(SetValue::Form::Tuples);
    const_cast<SetValue&>(tuples.as<SetValue>()).elements = std::move(sets);
    return tuples;
}

// The built-in that forms the dotted (or tuple) product of `arity` sets.
const Core* productFunction(size_t arity, bool tuples, const SourceSpan& span)
{
    // One function value per pair of arity and kind, shared by the process; only the Const node
    // around it is new on each call. The map has its own mutex, since loads may run at the same
    // time.
    static std::map<std::pair<size_t, bool>, Value>* functions = new std::map<std::pair<size_t, bool>, Value>();
    static std::mutex functionsMutex;
    Core* f = CodeStore::newCore(Core::Op::Const, span);
    std::lock_guard<std::mutex> lock(functionsMutex);
    // operator[] inserts a missing value for a pair seen for the first time, and the test below
    // then makes the function exactly once.
    Value& v = (*functions)[{arity, tuples}];
    if (v.isMissing())
        v = makeBuiltinFunction(tuples ? "tuple product" : "dotted product", static_cast<uint32_t>(arity),
                                tuples ? tupleProduct : dotProduct);
    f->constant = v;
    return f;
}

// Both bounds must be integers, with an error at the span otherwise. The lower one is given to
// makeSpecialSet and the upper one stored afterwards.
Value fieldRange(const std::vector<Value>& args, const SourceSpan& span)
{
    Value range = makeSpecialSet(SetValue::Form::Range, asInteger(args[0], span));
    const_cast<SetValue&>(range.as<SetValue>()).to = asInteger(args[1], span);
    return range;
}

// The built-in that forms a field's range {from..to} without enumerating it.
const Core* fieldRangeFunction(const SourceSpan& span)
{
    // The language initialises a function's static once, even with several threads, so no mutex is
    // needed here.
    static const Value* function = new Value(makeBuiltinFunction("field range", 2, fieldRange));
    Core* f = CodeStore::newCore(Core::Op::Const, span);
    f->constant = *function;
    return f;
}

// Left side before right, so the parts come out in source order however the dots are grouped:
// (a.b).c and a.(b.c) both give a, b, c.
void flattenDotPattern(const Pattern& p, std::vector<const Pattern*>& out)
{
    if (auto* d = std::get_if<Pattern::Dot>(&p.form)) {
        flattenDotPattern(*d->left, out);
        flattenDotPattern(*d->right, out);
    } else {
        out.push_back(&p);
    }
}

// The same walk for concatenations: the grouping of the operators is lost and the order of the
// parts kept.
void flattenConcatPattern(const Pattern& p, std::vector<const Pattern*>& out)
{
    if (auto* c = std::get_if<Pattern::Concat>(&p.form)) {
        flattenConcatPattern(*c->left, out);
        flattenConcatPattern(*c->right, out);
    } else {
        out.push_back(&p);
    }
}

// Lists the names from left to right, repeats included. A constructor used in a pattern also has
// the Variable form and so is listed too; callers that want only the variables bound must filter
// with isConstructorName. Literals and wildcards add nothing.
void collectPatternNames(const Pattern& p, std::vector<const Name*>& out)
{
    std::visit(
        [&](const auto& f) {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, Pattern::Variable>) {
                out.push_back(&f.name);
            } else if constexpr (std::is_same_v<T, Pattern::Tuple> || std::is_same_v<T, Pattern::Sequence> ||
                                 std::is_same_v<T, Pattern::Set>) {
                for (const auto& e : f.elements)
                    collectPatternNames(*e, out);
            } else if constexpr (std::is_same_v<T, Pattern::Concat> || std::is_same_v<T, Pattern::Dot> ||
                                 std::is_same_v<T, Pattern::Both>) {
                collectPatternNames(*f.left, out);
                collectPatternNames(*f.right, out);
            }
        },
        p.form);
}

} // namespace

namespace {

// A form this evaluator cannot evaluate yet (processes): the script loads, evaluating it is the error.
class Unsupported final : public CoreExtension {
public:
    Unsupported(SourceSpan span, std::string message) : span_(span), message_(std::move(message)) {}
    // The frame is not looked at: the error needs only the span and message stored when the script
    // was loaded.
    Value evaluate(const Frame*) const override { evaluationError(span_, message_); }

private:
    SourceSpan span_;
    std::string message_;
};

} // namespace

// Makes a node that loads without complaint and reports the message when evaluated. The deque
// keeps each extension at a fixed address, which the node's plain pointer relies on.
const Core* Desugarer::unsupported(const SourceSpan& span, const std::string& message)
{
    static std::deque<Unsupported>* all = new std::deque<Unsupported>();
    Core* c = CodeStore::newCore(Core::Op::Extension, span);
    std::lock_guard<std::mutex> lock(hookMutex);
    c->extension = &all->emplace_back(span, message);
    return c;
}

// The hook is read anew for each expression that needs it, so a change affects later compilation
// only; nodes already made keep what they were given.
void Desugarer::setProcessHook(ExtensionHook hook)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    processHook() = std::move(hook);
}

// `types` may be empty. No process definitions are then made, and process bindings are treated
// like other values.
Desugarer::Desugarer(EvaluatorEnvironment& environment, BindingTypes types)
    : env_(environment), types_(std::move(types))
{}

namespace {

// Whether a value of `type`, applied to `groups` groups of arguments, is a process.
bool yieldsProcess(TypePtr type, size_t groups)
{
    // Each group of arguments takes off one function type. For a type Int -> (Int -> Proc), two
    // groups end at Proc and give true; one group ends at a function and gives false, as do three,
    // because Proc cannot be applied. An unknown (null) type gives false.
    for (size_t g = 0; g < groups; ++g) {
        if (!type || (type = resolveType(type))->kind != Type::Kind::Function)
            return false;
        // The result type is the last entry of a function type's args.
        type = type->args.back();
    }
    return type && resolveType(type)->kind == Type::Kind::Proc;
}

} // namespace

// Returns null when the name is not to be treated as a process: no process support is registered,
// there are no types, the name has no binding, or its type does not end in a process after
// `groups` applications. Callers take null as the ordinary case, not as an error.
ProcessDefinition* Desugarer::processDefinition(const Name& name, size_t groups, const std::string& printedName,
                                                const SourceSpan& span)
{
    if (!processCalls().newDefinition || !types_ || !name.binding || !yieldsProcess(types_(name.binding), groups))
        return nullptr;
    return processCalls().newDefinition(printedName, span);
}

// For variables, which take no arguments, hence zero groups. A process is wrapped in a call that
// carries the body; any other value is returned as it came. Code that later needs the thunk inside
// has to get it back through callBody, as define does.
Value Desugarer::processBinding(const Name& name, const std::string& printedName, const SourceSpan& span, Value body)
{
    if (const ProcessDefinition* definition = processDefinition(name, 0, printedName, span))
        return processCalls().makeCall(definition, {}, {}, std::move(body));
    return body;
}

// Used with frameUsed: clear the mark, compile something, then ask whether it read a variable of
// the innermost frame. Only the `used` flag is cleared; the slots recorded in usedSlots stay. Both
// methods need an open frame.
void Desugarer::markFrameUnused()
{
    scopes_.back().used = false;
}

bool Desugarer::frameUsed() const
{
    return scopes_.back().used;
}

// Does not return. When thrown below define, the error is collected with those of other
// declarations; when thrown from declare, it ends the load at once.
void Desugarer::fail(const SourceSpan& span, const std::string& message)
{
    throw FrontEndError::sourceError(span, message);
}

// Searches from the innermost module outwards. With prefixes "M::" and "M::N::", the name x is
// tried as "M::N::x", then "M::x", then "x". The first hit wins, even if its value is still a
// placeholder.
std::optional<Value> Desugarer::globalValue(const std::string& name) const
{
    for (auto it = prefixes_.rbegin(); it != prefixes_.rend(); ++it) {
        auto found = env_.globals.find(*it + name);
        if (found != env_.globals.end())
            return found->second;
    }
    auto found = env_.globals.find(name);
    if (found != env_.globals.end())
        return found->second;
    // Comes after the globals and before the built-ins, so a script's own definition of the name
    // hides the environment's set.
    if (name == "Events")
        return env_.eventsSet;
    const auto& builtins = builtinValues();
    auto b = builtins.find(name);
    if (b != builtins.end())
        return b->second;
    return std::nullopt;
}

// Decides whether a name in a pattern is compared with a value or binds a variable. A resolved
// binding settles it; without one, the answer is worked out from the spelling, the open scopes and
// the globals, in that order.
bool Desugarer::isConstructorName(const Name& name)
{
    if (name.binding)
        return name.binding->kind == BindingKind::Channel || name.binding->kind == BindingKind::Constructor;
    // A pattern cannot bind a name with a qualifier, so this one must refer to something that
    // exists.
    if (!name.qualifier.empty())
        return true;
    // A local variable hides a constructor of the same name, so finding one ends the search.
    for (const Scope& s : scopes_)
        if (s.names.count(name.text))
            return false;
    std::optional<Value> v = globalValue(name.text);
    // A thunk is not forced to find out what it holds: that would run script code during loading.
    // It counts as a variable name.
    if (!v || v->isThunk())
        return false;
    // Channels and constructors are globals bound to a dotted value with a symbol and no fields
    // yet. One that already has fields, such as c.1, is a value and not a constructor name.
    return v->kind() == ValueKind::Dot && v->as<DotValue>().symbol && v->as<DotValue>().fields.empty();
}

// Local scopes come first, innermost outwards, and only for names without a qualifier; then the
// globals. A variable found two scopes out gives depth 2 and its slot there, so scopes_ must match
// the frames at run time one for one.
const Core* Desugarer::lookup(const Name& name)
{
    if (name.qualifier.empty()) {
        uint32_t depth = 0;
        for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it, ++depth) {
            auto found = it->names.find(name.text);
            if (found != it->names.end()) {
                // Note the use: in the scope itself, and in each let block's scope in between.
                size_t index = scopes_.size() - 1 - depth;
                // Let uses usedSlots to find bindings nothing refers to, and frameUsed reports
                // `used`. A lookup that went round this method would leave both wrong.
                it->used = true;
                it->usedSlots.insert(found->second);
                // Starts one past the scope that owns the variable, since a block's own variables
                // are not captured from outside. With four scopes open and the variable in scope
                // 1, scopes 2 and 3 are asked, and those that belong to let blocks note it.
                for (size_t k = index + 1; k < scopes_.size(); ++k)
                    if (scopes_[k].capturing)
                        scopes_[k].captures.emplace(index, found->second);
                Core* c = CodeStore::newCore(Core::Op::Local, name.span);
                c->depth = depth;
                c->index = found->second;
                c->name = name.text;
                return c;
            }
        }
    }
    std::optional<Value> v = globalValue(name.qualifiedText());
    // The name is a known built-in without a registered value. The script still loads, and only
    // evaluating this spot is an error.
    if (!v && name.binding && name.binding->kind == BindingKind::BuiltIn)
        return unsupported(name.span, name.text + " cannot be evaluated yet");
    if (!v)
        fail(name.span, name.qualifiedText() + " is not in scope");
    // The value goes into the node as it is now. For closures and thunks that is the object made
    // in the first pass, so code set on that object later is seen here as well.
    Core* c = CodeStore::newCore(Core::Op::Const, name.span);
    c->constant = *v;
    return c;
}

// Each openFrame needs a closeFrame, and the scope between them stands for one frame at run time.
// Slots are numbered from 0 in each.
void Desugarer::openFrame()
{
    scopes_.emplace_back();
}

uint32_t Desugarer::closeFrame()
{
    // The size is read before the scope goes. It is the number of slots the evaluator must provide
    // for the frame.
    uint32_t size = scopes_.back().size;
    scopes_.pop_back();
    return size;
}

// The variables join the innermost open frame, so there must be one, and code compiled from here
// on until it closes can see them.
const CorePattern* Desugarer::bindPattern(const Pattern& p)
{
    return pattern(p, scopes_.back());
}

// New variables get slots in `scope`, while constructor names are looked up through the stack of
// open scopes. The two need not be the same: letBlock and bindPatternGlobals pass a scope that is
// not on the stack, which numbers a pattern's variables from 0 without making them visible to
// anything.
const CorePattern* Desugarer::pattern(const Pattern& p, Scope& scope)
{
    using K = CorePattern::Kind;
    return std::visit(
        [&](const auto& f) -> const CorePattern* {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, Pattern::Variable>) {
                if (isConstructorName(f.name)) {
                    CorePattern* c = CodeStore::newPattern(K::Constant, p.span);
                    // A constructor is a global, so the node that comes back is a Const and its
                    // value can be taken over for the comparison.
                    const Core* value = lookup(f.name);
                    c->constant = value->constant;
                    return c;
                }
                CorePattern* c = CodeStore::newPattern(K::Variable, p.span);
                // Slots follow the order in which variables are met: in (x, y) x gets 0 and y gets
                // 1, and size ends at 2. Fields of an outer pattern and of those nested in it
                // share the one numbering.
                c->slot = scope.size++;
                c->name = f.name.text;
                scope.names[f.name.text] = c->slot;
                return c;
            } else if constexpr (std::is_same_v<T, Pattern::Wildcard>) {
                return CodeStore::newPattern(K::Wildcard, p.span);
            } else if constexpr (std::is_same_v<T, Pattern::IntLiteral>) {
                CorePattern* c = CodeStore::newPattern(K::Constant, p.span);
                c->constant = Value::integer(f.value);
                return c;
            } else if constexpr (std::is_same_v<T, Pattern::BoolLiteral>) {
                CorePattern* c = CodeStore::newPattern(K::Constant, p.span);
                c->constant = Value::boolean(f.value);
                return c;
            } else if constexpr (std::is_same_v<T, Pattern::CharLiteral>) {
                CorePattern* c = CodeStore::newPattern(K::Constant, p.span);
                c->constant = Value::character(f.value);
                return c;
            } else if constexpr (std::is_same_v<T, Pattern::StringLiteral>) {
                CorePattern* c = CodeStore::newPattern(K::Constant, p.span);
                // The whole string is one constant, compared as a sequence. Inside a concatenation
                // it is split into characters instead.
                c->constant = makeString(f.value);
                return c;
            } else if constexpr (std::is_same_v<T, Pattern::Tuple> || std::is_same_v<T, Pattern::Sequence> ||
                                 std::is_same_v<T, Pattern::Set>) {
                K kind = std::is_same_v<T, Pattern::Tuple>    ? K::Tuple :
                         std::is_same_v<T, Pattern::Sequence> ? K::Sequence :
                                                                K::Set;
                // A set has no order, so with two element patterns nothing would say which element
                // belongs to which.
                if (kind == K::Set && f.elements.size() > 1)
                    fail(p.span, "A set pattern matches the empty set or a single element: {} or {p}");
                CorePattern* c = CodeStore::newPattern(kind, p.span);
                for (const auto& e : f.elements)
                    c->elements.push_back(pattern(*e, scope));
                return c;
            } else if constexpr (std::is_same_v<T, Pattern::Both>) {
                CorePattern* c = CodeStore::newPattern(K::Both, p.span);
                // Both sides are matched against the same value and bind into the same scope, so
                // the body sees the variables of each.
                c->elements.push_back(pattern(*f.left, scope));
                c->elements.push_back(pattern(*f.right, scope));
                return c;
            } else if constexpr (std::is_same_v<T, Pattern::Dot>) {
                std::vector<const Pattern*> parts;
                // Nested dots become one flat list, so a.b.c has three components and no inner Dot
                // pattern.
                flattenDotPattern(p, parts);
                CorePattern* c = CodeStore::newPattern(K::Dot, p.span);
                for (const Pattern* part : parts)
                    c->elements.push_back(pattern(*part, scope));
                return c;
            } else {
                static_assert(std::is_same_v<T, Pattern::Concat>);
                std::vector<const Pattern*> parts;
                flattenConcatPattern(p, parts);
                CorePattern* c = CodeStore::newPattern(K::Concat, p.span);
                // Sorts the parts around the one of unknown length. For <a>^s^<b,c> the prefix is
                // a, the middle s and the suffix b, c. Without such a part everything lands in the
                // prefix and the middle stays null, so the length is fixed.
                for (const Pattern* part : parts) {
                    std::vector<const CorePattern*> fixed;
                    if (auto* s = std::get_if<Pattern::Sequence>(&part->form)) {
                        for (const auto& e : s->elements)
                            fixed.push_back(pattern(*e, scope));
                    } else if (auto* str = std::get_if<Pattern::StringLiteral>(&part->form)) {
                        Value chars = makeString(str->value);
                        // A literal has a known length, so it is taken apart: "ab"^s gets the two
                        // constant characters as prefix and s as middle.
                        for (const Value& ch : chars.as<SeqValue>().storage->elements) {
                            CorePattern* k = CodeStore::newPattern(K::Constant, part->span);
                            k->constant = ch;
                            fixed.push_back(k);
                        }
                    } else {
                        // With two such parts, as in s^t, a sequence could be split in many ways.
                        // A variable, a wildcard or any other part that is neither a sequence nor
                        // a string counts as one.
                        if (c->middle)
                            fail(part->span, "A concatenation pattern may have only one part of unknown length");
                        c->middle = pattern(*part, scope);
                        continue;
                    }
                    // Whether the middle has been met yet tells the side. This works because the
                    // parts come in source order.
                    auto& into = c->middle ? c->suffix : c->prefix;
                    into.insert(into.end(), fixed.begin(), fixed.end());
                }
                return c;
            }
        },
        p.form);
}

// Needs at least one clause, as the first one sets the number and sizes of the argument groups
// that the others are checked against. The definition returned has no process set; letBlock and
// declare see to that.
const FunctionDef* Desugarer::function(const std::string& name, const SourceSpan& span,
                                       const std::vector<FunctionClause>& clauses)
{
    FunctionDef* def = CodeStore::newFunction();
    def->name = name;
    def->span = span;
    for (const auto& group : clauses.front().argumentGroups)
        def->groupArities.push_back(static_cast<uint32_t>(group.size()));
    for (const FunctionClause& clause : clauses) {
        if (clause.argumentGroups.size() != def->groupArities.size())
            fail(clause.span, "The clauses of " + name + " have different numbers of argument groups");
        FunctionDef::Clause c;
        c.span = clause.span;
        // One frame for each clause, shared by all its groups: f(x)(y) puts x in slot 0 and y in
        // slot 1, with a frame size of 2. The next clause starts again at 0.
        openFrame();
        for (size_t g = 0; g < clause.argumentGroups.size(); ++g) {
            if (clause.argumentGroups[g].size() != def->groupArities[g])
                fail(clause.span, "The clauses of " + name + " take different numbers of arguments");
            std::vector<const CorePattern*> group;
            for (const auto& p : clause.argumentGroups[g])
                group.push_back(bindPattern(*p));
            c.groups.push_back(std::move(group));
        }
        // The body is compiled after every group is bound and before the frame closes; otherwise
        // the parameters would not be in scope.
        c.body = compile(*clause.body);
        c.frameSize = closeFrame();
        def->clauses.push_back(std::move(c));
    }
    return def;
}

// The caller must have opened the frame and closes it after compiling the body, since the body
// uses the same slots. Works in three steps: give each name a slot, compile the right-hand sides,
// then attach process definitions. The first must be complete before the second begins.
const LetBlock* Desugarer::letBlock(const std::vector<DeclPtr>& decls)
{
    LetBlock* let = CodeStore::newLetBlock();
    Scope& scope = scopes_.back();
    // Set before anything is compiled, so lookups in the definitions record which variables of
    // outer scopes they use.
    scope.capturing = true;
    // Grows in step with let->items, one entry for each item, because the last loop pairs them by
    // index.
    std::vector<const Name*> itemNames; // the binding site of each item
    // First every name, so the definitions are mutually recursive.
    struct PendingPattern {
        const Decl::PatternBinding* binding;
        size_t firstItem;
        size_t count;
    };
    // Items are remembered by index, not by pointer: let->items is still growing and may move its
    // elements.
    std::vector<std::pair<const Decl::Function*, size_t>> functions;
    std::vector<PendingPattern> patterns;
    for (const DeclPtr& d : decls) {
        if (auto* f = std::get_if<Decl::Function>(&d->form)) {
            LetBlock::Item item;
            item.kind = LetBlock::Item::Kind::Function;
            item.slot = scope.size++;
            item.name = f->name.text;
            item.span = d->span;
            scope.names[f->name.text] = item.slot;
            functions.emplace_back(f, let->items.size());
            let->items.push_back(item);
            itemNames.push_back(&f->name);
        } else if (auto* b = std::get_if<Decl::PatternBinding>(&d->form)) {
            // A single variable takes the whole value, so its item needs no matching. The name of
            // a constructor is a test instead and goes the longer way below.
            if (auto* v = std::get_if<Pattern::Variable>(&b->pattern->form); v && !isConstructorName(v->name)) {
                LetBlock::Item item;
                item.kind = LetBlock::Item::Kind::Expression;
                item.slot = scope.size++;
                item.name = v->name.text;
                item.span = d->span;
                scope.names[v->name.text] = item.slot;
                patterns.push_back({b, let->items.size(), 1});
                let->items.push_back(item);
                itemNames.push_back(&v->name);
                continue;
            }
            std::vector<const Name*> names;
            collectPatternNames(*b->pattern, names);
            size_t first = let->items.size();
            for (const Name* n : names) {
                // A constructor in the pattern is compared and binds nothing, so it gets neither
                // slot nor item.
                if (isConstructorName(*n))
                    continue;
                LetBlock::Item item;
                item.kind = LetBlock::Item::Kind::PatternVariable;
                item.slot = scope.size++;
                item.name = n->text;
                item.span = d->span;
                scope.names[n->text] = item.slot;
                let->items.push_back(item);
                itemNames.push_back(n);
            }
            // The count may be 0, as for (_, 1) = e. The right-hand side is still compiled then,
            // so errors in it are reported, but no item uses it.
            patterns.push_back({b, first, let->items.size() - first});
        } else if (std::holds_alternative<Decl::TypeAnnotation>(d->form)) {
            // An annotation makes no item and takes no slot.
            continue;
        } else {
            fail(d->span, "Only functions and pattern bindings may be declared inside let");
        }
    }
    for (auto& [f, index] : functions)
        let->items[index].function = function(f->name.text, f->name.span, f->clauses);
    for (const PendingPattern& p : patterns) {
        const Core* rhs = compile(*p.binding->body);
        // The kind has to be tested as well, because (x, _) = e also has one item but needs
        // matching. The count comes first: at 0, firstItem may lie past the end.
        if (p.count == 1 && let->items[p.firstItem].kind == LetBlock::Item::Kind::Expression) {
            let->items[p.firstItem].expr = rhs;
            continue;
        }
        // The pattern is matched in a small frame of its own. In let y = 1 and (a, b) = p, b has
        // slot 2 in the block but variableSlot 1 in the pattern's frame, and patternFrameSize is
        // 2.
        Scope own;
        const CorePattern* cp = pattern(*p.binding->pattern, own);
        for (size_t i = p.firstItem; i < p.firstItem + p.count; ++i) {
            LetBlock::Item& item = let->items[i];
            // The items of one pattern share the same right-hand side and core pattern and differ
            // in the variable they pick out.
            item.expr = rhs;
            item.pattern = cp;
            item.patternFrameSize = own.size;
            item.variableSlot = own.names.at(item.name);
        }
    }
    let->frameSize = scope.size;
    // Process definitions, each depending on the variables of enclosing scopes that the block uses.
    std::vector<CapturedVariable> captured;
    // Read before the caller compiles the body, so the captures are those of the definitions
    // alone. Positions in the stack become distances from the block's frame: for a block at index
    // 3, a variable in scope 1 has depth 2.
    size_t letIndex = scopes_.size() - 1;
    for (const auto& [index, slot] : scope.captures) {
        CapturedVariable& c = captured.emplace_back();
        c.depth = static_cast<uint32_t>(letIndex - index);
        c.slot = slot;
        // Captures hold only slot numbers, so the name is found by searching the owning scope for
        // the slot.
        for (const auto& [name, s] : scopes_[index].names)
            if (s == slot)
                c.name = name;
    }
    for (size_t i = 0; i < let->items.size(); ++i) {
        LetBlock::Item& item = let->items[i];
        bool function = item.kind == LetBlock::Item::Kind::Function;
        // A function is a process once all its groups are given; the other items are values
        // already and need none.
        size_t groups = function ? item.function->groupArities.size() : 0;
        ProcessDefinition* definition = processDefinition(*itemNames[i], groups, item.name, item.span);
        if (!definition)
            continue;
        // Each process of the block gets the full list, even for variables that only a
        // neighbouring definition uses: definitions may refer to each other, so a variable can
        // matter indirectly.
        definition->captured = captured;
        // The flag decides where the definition goes: on the function itself, which other code
        // reaches by pointer, or on the item whose slot holds the value.
        if (function)
            const_cast<FunctionDef*>(item.function)->process = definition;
        else
            item.process = definition;
    }
    return let;
}

// The caller opens the frame first and compiles the element expressions afterwards, so they see
// the variables of all the generators.
void Desugarer::comprehension(Core* core, const std::vector<Stmt>& stmts)
{
    for (const Stmt& s : stmts) {
        CoreStmt cs;
        // Compiled before the pattern is bound: in x <- f(x) the x on the right is an outer one,
        // while later statements see the new one. Swapping the two steps would change which
        // variable is meant.
        cs.expr = compile(*s.expr);
        if (s.pattern)
            cs.pattern = bindPattern(*s.pattern);
        core->stmts.push_back(cs);
    }
}

// Only a range that is the whole field and has an upper bound is treated this way. {a..}, or a
// range that is part of a dotted or tuple field, goes through compileTypeSet.
const Core* Desugarer::compileFieldSet(const Expr& expr)
{
    // A range of a field is tested by its bounds: channel c : {0..100000000} needs no list of its values.
    if (auto* r = std::get_if<Expr::SetRange>(&expr.form); r && r->to) {
        Core* c = CodeStore::newCore(Core::Op::App, expr.span);
        c->kids = {fieldRangeFunction(expr.span), compile(*r->from), compile(*r->to)};
        return c;
    }
    return compileTypeSet(expr);
}

// Where a type is expected, a dot or a tuple of sets means the product: {0,1}.{2} stands for the
// set of 0.2 and 1.2. The rule is applied to the operands as well, so A.B.C becomes nested
// products of two. Any other form is compiled as an ordinary expression.
const Core* Desugarer::compileTypeSet(const Expr& expr)
{
    if (auto* b = std::get_if<Expr::Binary>(&expr.form); b && b->op == BinaryOp::Dot) {
        Core* c = CodeStore::newCore(Core::Op::App, expr.span);
        c->kids = {productFunction(2, false, expr.span), compileTypeSet(*b->left), compileTypeSet(*b->right)};
        return c;
    }
    if (auto* t = std::get_if<Expr::Tuple>(&expr.form)) {
        Core* c = CodeStore::newCore(Core::Op::App, expr.span);
        // The arity is that of the tuple, so the function gets as many arguments as there are
        // elements, in the same order.
        c->kids.push_back(productFunction(t->elements.size(), true, expr.span));
        for (const auto& e : t->elements)
            c->kids.push_back(compileTypeSet(*e));
        return c;
    }
    return compile(expr);
}

const Core* Desugarer::expression(const Expr& expr)
{
    return compile(expr);
}

// Only the members that belong to the assertion's form are set; the others keep their defaults. An
// assertion inside another is compiled by recursion, together with its own options.
std::shared_ptr<const CompiledAssertion> Desugarer::assertion(const AssertionPtr& source)
{
    auto compiled = std::make_shared<CompiledAssertion>();
    compiled->source = source;
    std::visit(
        [&](const auto& f) {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, Assertion::Refinement>) {
                compiled->specification = compile(*f.spec);
                compiled->implementation = compile(*f.impl);
            } else if constexpr (std::is_same_v<T, Assertion::PropertyCheck>) {
                compiled->process = compile(*f.process);
                for (const ExprPtr& event : f.trace)
                    compiled->trace.push_back(compile(*event));
            } else {
                compiled->inner = assertion(f.inner);
            }
        },
        source->form);
    // An entry is added for each option, null when it names no events, so the list stays in step
    // with source->options by index.
    for (const AssertionOption& option : source->options)
        compiled->tauPriority.push_back(option.tauEvents ? compile(*option.tauEvents) : nullptr);
    return compiled;
}

// Names are resolved against the scopes open at the moment of the call, so callers must open
// frames and bind variables first. Parts of an expression are compiled here too, without being
// evaluated.
const Core* Desugarer::compile(const Expr& expr)
{
    using Op = Core::Op;
    const SourceSpan& span = expr.span;
    auto node = [&](Op op) { return CodeStore::newCore(op, span); };
    auto constant = [&](Value v) {
        Core* c = node(Op::Const);
        c->constant = std::move(v);
        return c;
    };
    return std::visit(
        [&](const auto& f) -> const Core* {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, Expr::Var>) {
                return lookup(f.name);
            } else if constexpr (std::is_same_v<T, Expr::IntLiteral>) {
                return constant(Value::integer(f.value));
            } else if constexpr (std::is_same_v<T, Expr::BoolLiteral>) {
                return constant(Value::boolean(f.value));
            } else if constexpr (std::is_same_v<T, Expr::CharLiteral>) {
                return constant(Value::character(f.value));
            } else if constexpr (std::is_same_v<T, Expr::StringLiteral>) {
                return constant(makeString(f.value));
            } else if constexpr (std::is_same_v<T, Expr::App>) {
                Core* c = node(Op::App);
                c->kids.push_back(compile(*f.function));
                for (const auto& a : f.args)
                    c->kids.push_back(compile(*a));
                return c;
            } else if constexpr (std::is_same_v<T, Expr::Unary>) {
                // A negated literal becomes a constant, so -5 needs no Unary node. INT64_MIN is
                // left to the evaluator, since its negation does not fit in 64 bits.
                if (f.op == UnaryOp::Negate)
                    if (auto* lit = std::get_if<Expr::IntLiteral>(&f.operand->form))
                        if (lit->value != INT64_MIN)
                            return constant(Value::integer(-lit->value));
                Core* c = node(Op::Unary);
                c->unaryOp = f.op;
                c->kids.push_back(compile(*f.operand));
                return c;
            } else if constexpr (std::is_same_v<T, Expr::Binary>) {
                Core* c = node(Op::Binary);
                c->binaryOp = f.op;
                c->kids = {compile(*f.left), compile(*f.right)};
                return c;
            } else if constexpr (std::is_same_v<T, Expr::If>) {
                Core* c = node(Op::If);
                c->kids = {compile(*f.condition), compile(*f.thenBranch), compile(*f.elseBranch)};
                return c;
            } else if constexpr (std::is_same_v<T, Expr::Let>) {
                Core* c = node(Op::Let);
                // Opened before letBlock, which numbers its slots in the innermost scope. The body
                // is compiled in the same frame, and only then is it known which bindings are
                // used.
                openFrame();
                LetBlock* let = const_cast<LetBlock*>(letBlock(f.decls));
                c->let = let;
                c->kids.push_back(compile(*f.body));
                // A binding nothing refers to gets no value: its thunk would hold the frame that holds it.
                for (LetBlock::Item& item : let->items)
                    item.unused =
                        item.kind != LetBlock::Item::Kind::Function && !scopes_.back().usedSlots.count(item.slot);
                // Must stay after the loop, which reads usedSlots from this scope. The size is not
                // needed, as letBlock has already stored it.
                closeFrame();
                return c;
            } else if constexpr (std::is_same_v<T, Expr::Lambda>) {
                // A lambda is a function with one clause and one group: two parameters x and y
                // give a single group of two, not two groups of one.
                FunctionClause clause;
                clause.span = span;
                clause.argumentGroups.push_back(f.params);
                clause.body = f.body;
                Core* c = node(Op::Lambda);
                FunctionDef* def = const_cast<FunctionDef*>(function("", span, {clause}));
                // A plain pointer into the syntax tree, which must therefore stay alive as long as
                // the function can be printed.
                def->lambdaSource = &expr;
                c->function = def;
                return c;
            } else if constexpr (std::is_same_v<T, Expr::Tuple> || std::is_same_v<T, Expr::SetEnum> ||
                                 std::is_same_v<T, Expr::SeqEnum> || std::is_same_v<T, Expr::EventSetEnum>) {
                Op op = std::is_same_v<T, Expr::Tuple>   ? Op::Tuple :
                        std::is_same_v<T, Expr::SetEnum> ? Op::SetEnum :
                        std::is_same_v<T, Expr::SeqEnum> ? Op::SeqEnum :
                                                           Op::EventSetEnum;
                Core* c = node(op);
                for (const auto& e : f.elements)
                    c->kids.push_back(compile(*e));
                return c;
            } else if constexpr (std::is_same_v<T, Expr::SetRange> || std::is_same_v<T, Expr::SeqRange>) {
                Core* c = node(std::is_same_v<T, Expr::SetRange> ? Op::SetRange : Op::SeqRange);
                c->kids.push_back(compile(*f.from));
                if (f.to)
                    c->kids.push_back(compile(*f.to));
                return c;
            } else if constexpr (std::is_same_v<T, Expr::SetComprehension> ||
                                 std::is_same_v<T, Expr::SeqComprehension> ||
                                 std::is_same_v<T, Expr::EventSetComprehension>) {
                Op op = std::is_same_v<T, Expr::SetComprehension> ? Op::SetComp :
                        std::is_same_v<T, Expr::SeqComprehension> ? Op::SeqComp :
                                                                    Op::EventSetComp;
                Core* c = node(op);
                // The statements come before the elements, though the elements are written first.
                // In {x+1 | x <- A} the x of x+1 must already have slot 0, and the frame size
                // becomes 1.
                openFrame();
                comprehension(c, f.stmts);
                for (const auto& e : f.elements)
                    c->kids.push_back(compile(*e));
                c->frameSize = closeFrame();
                return c;
            } else if constexpr (std::is_same_v<T, Expr::MapLiteral>) {
                Core* c = node(Op::Map);
                // Keys and values alternate in the list, so the pair i sits at 2i and 2i+1.
                for (size_t i = 0; i < f.keys.size(); ++i) {
                    c->kids.push_back(compile(*f.keys[i]));
                    c->kids.push_back(compile(*f.values[i]));
                }
                return c;
            } else if constexpr (std::is_same_v<T, Expr::PatternOnly>) {
                fail(span, "A pattern cannot be used as an expression");
            } else {
                // The hook is copied under the lock and called after its release. It is handed
                // this desugarer and may compile subexpressions, which come back here for the same
                // mutex; holding it would block the thread on itself.
                ExtensionHook hook;
                {
                    std::lock_guard<std::mutex> lock(hookMutex);
                    hook = processHook();
                }
                if (hook)
                    return hook(*this, expr);
                // No process values yet: the script loads, and evaluating the process is the error.
                return unsupported(span, "Process expressions cannot be evaluated yet");
            }
        },
        expr.form);
}

// ---------------------------------------------------------------------------------------------------
// Top level

void Desugarer::bindTopLevel(const std::vector<DeclPtr>& decls)
{
    // Starts from the channels of earlier loads in a fresh universe, so an Events set handed out
    // before keeps its old extent while this load's channels are added to the new one.
    universe_ = newUniverse(env_.events);
    env_.events = universe_;
    // The set points to the universe instead of listing its channels, so those declared further on
    // still belong to it.
    Value events = makeSpecialSet(SetValue::Form::Events);
    const_cast<SetValue&>(events.as<SetValue>()).events = universe_;
    env_.eventsSet = events;
    // Modules first, so instances anywhere in the file find them.
    for (const DeclPtr& d : decls)
        if (auto* m = std::get_if<Decl::Module>(&d->form); m && (m->parameterised || !m->parameters.empty()))
            env_.modules[m->name.text] = d.get();
    // Every declaration is entered before the first body is compiled. Merging the two loops would
    // put names declared later out of scope.
    for (const DeclPtr& d : decls)
        declare(*d, "");
    for (const DeclPtr& d : decls)
        define(*d, "");
    // Thrown only now, so one load reports the errors of all its declarations. The environment has
    // been changed by then.
    if (!errors_.empty())
        throw FrontEndError::sourceError(errors_);
}

namespace {

// The prefix already ends in "::", so x in M becomes "M::x"; at the top level it is empty.
std::string nameIn(const std::string& prefix, const Name& name)
{
    return prefix + name.text;
}

} // namespace

void Desugarer::declare(const Decl& decl, const std::string& prefix)
{
    std::visit(
        [&](const auto& f) {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, Decl::Function>) {
                // A closure over no frame whose definition has no clauses yet. define fills in
                // this same object, so code that has picked up the closure in the meantime gets
                // them too.
                FunctionDef* def = CodeStore::newFunction();
                def->name = nameIn(prefix, f.name);
                def->process = processDefinition(f.name, f.clauses.front().argumentGroups.size(), def->name, decl.span);
                env_.globals[def->name] = makeClosure(def, Ref<Frame>());
            } else if constexpr (std::is_same_v<T, Decl::PatternBinding>) {
                // The thunk for the right-hand side gets its code from define. If the pattern is a
                // single variable the thunk becomes the global itself, perhaps wrapped in a
                // process call; otherwise it is stored under a key of its own for define to find.
                std::vector<const Name*> names;
                collectPatternNames(*f.pattern, names);
                auto* rhs =
                    new DeferredThunk(names.size() == 1 ? nameIn(prefix, *names[0]) : std::string("a pattern binding"));
                Value rhsValue = Value::object(rhs);
                if (auto* v = std::get_if<Pattern::Variable>(&f.pattern->form); v && !isConstructorName(v->name)) {
                    env_.globals[nameIn(prefix, v->name)] =
                        processBinding(v->name, nameIn(prefix, v->name), decl.span, rhsValue);
                    return;
                }
                // Each variable is its own thunk over the shared right-hand side; made in the second pass.
                env_.globals["\x01" + std::to_string(reinterpret_cast<uintptr_t>(&f))] = rhsValue;
                for (const Name* n : names)
                    if (!isConstructorName(*n))
                        env_.globals[nameIn(prefix, *n)] = Value(); // placeholder
            } else if constexpr (std::is_same_v<T, Decl::Channel>) {
                // In channel a, b : T each name gets its own symbol, with the number of fields as
                // arity. The field sets follow in define.
                for (const Name& n : f.names) {
                    Symbol* s =
                        newSymbol(Symbol::Kind::Channel, nameIn(prefix, n), static_cast<uint32_t>(f.fields.size()));
                    // The channel without fields, which is both the value of its name and the
                    // shape isConstructorName looks for.
                    s->bare = makeDot(s, {});
                    // Makes the channel part of Events.
                    universe_->channels.push_back(s);
                    env_.globals[s->name] = s->bare;
                }
            } else if constexpr (std::is_same_v<T, Decl::DataType>) {
                // Made before the constructors, as each of them points back to it. The set bound
                // to the datatype's name refers to this record and not to a list of members, so it
                // can be made before the fields are known.
                DataTypeInfo* info = newDataType(nameIn(prefix, f.name));
                for (const Constructor& c : f.constructors) {
                    Symbol* s = newSymbol(Symbol::Kind::Constructor, nameIn(prefix, c.name),
                                          static_cast<uint32_t>(c.fields.size()));
                    s->dataType = info;
                    s->bare = makeDot(s, {});
                    info->constructors.push_back(s);
                    env_.globals[s->name] = s->bare;
                }
                Value set = makeSpecialSet(SetValue::Form::DataType);
                const_cast<SetValue&>(set.as<SetValue>()).dataType = info;
                env_.globals[info->name] = set;
            } else if constexpr (std::is_same_v<T, Decl::SubType> || std::is_same_v<T, Decl::NameType>) {
                env_.globals[nameIn(prefix, f.name)] = Value::object(new DeferredThunk(nameIn(prefix, f.name)));
            } else if constexpr (std::is_same_v<T, Decl::Module>) {
                // A module with parameters is passed over here; its contents are declared once for
                // each instance, under the instance's prefix.
                if (!f.parameterised && f.parameters.empty())
                    declareModule(f, prefix + f.name.text + "::");
            } else if constexpr (std::is_same_v<T, Decl::Instance>) {
                auto m = env_.modules.find(f.module.qualifiedText());
                // The table was filled before this pass, so the instance may stand above the
                // module in the file. A wrong name or number of arguments fails here, before any
                // name of the instance is entered.
                if (m == env_.modules.end())
                    fail(f.module.span, f.module.qualifiedText() + " is not a parameterised module");
                const auto& module = std::get<Decl::Module>(m->second->form);
                std::string instancePrefix = prefix + f.name.text + "::";
                if (module.parameters.size() != f.args.size())
                    fail(decl.span, "Module " + module.name.text + " takes " +
                                        std::to_string(module.parameters.size()) + " parameters, not " +
                                        std::to_string(f.args.size()));
                for (const auto& p : module.parameters) {
                    std::vector<const Name*> names;
                    collectPatternNames(*p, names);
                    for (const Name* n : names)
                        env_.globals[instancePrefix + n->text] = Value();
                }
                declareModule(module, instancePrefix);
            }
        },
        decl.form);
}

// Private and exported declarations go under the same prefix; no difference is made between them
// at this level.
void Desugarer::declareModule(const Decl::Module& module, const std::string& prefix)
{
    for (const DeclPtr& d : module.privateDecls)
        declare(*d, prefix);
    for (const DeclPtr& d : module.exportedDecls)
        declare(*d, prefix);
}

void Desugarer::defineModule(const Decl::Module& module, const std::string& prefix)
{
    // While the prefix is on the stack, globalValue finds the module's own names without a
    // qualifier. Both lists are compiled under it, so private and exported definitions can use
    // each other.
    prefixes_.push_back(prefix);
    for (const DeclPtr& d : module.privateDecls)
        define(*d, prefix);
    for (const DeclPtr& d : module.exportedDecls)
        define(*d, prefix);
    prefixes_.pop_back();
}

// Gives each variable of the pattern a global thunk that matches `bound` and takes out one slot.
// `bound` is shared, so the variables all draw on the same right-hand side. A pattern without
// variables adds no globals.
void Desugarer::bindPatternGlobals(const Pattern& p, const Value& bound, const std::string& prefix,
                                   const SourceSpan& span)
{
    // Not put on the stack: the slots number the pattern's own frame and say nothing about the
    // surrounding scopes.
    Scope own;
    const CorePattern* cp = pattern(p, own);
    std::vector<const Name*> names;
    collectPatternNames(p, names);
    LetBlock* block = CodeStore::newLetBlock();
    block->items.reserve(own.names.size()); // items are referred to by address
    // Adds exactly one item for each name, the number reserved above, so the vector does not
    // reallocate and the addresses given to the thunks stay good.
    for (const auto& [name, slot] : own.names) {
        LetBlock::Item item;
        item.kind = LetBlock::Item::Kind::PatternVariable;
        item.pattern = cp;
        item.patternFrameSize = own.size;
        item.variableSlot = slot;
        item.name = name;
        item.span = span;
        block->items.push_back(item);
        Value variable = makePatternVariableThunk(&block->items.back(), bound);
        // The map has only the text, so the Name is searched for again: its binding is needed to
        // learn whether the variable is a process.
        for (const Name* n : names)
            if (n->text == name)
                variable = processBinding(*n, prefix + name, span, std::move(variable));
        env_.globals[prefix + name] = std::move(variable);
    }
}

// Relies on declare having run for the same declaration and prefix: the globals are fetched with
// at(), which throws when the key is absent.
void Desugarer::define(const Decl& decl, const std::string& prefix)
{
    // Each declaration has its own try, so an error in one does not keep the others from being
    // compiled and checked.
    try {
        std::visit(
            [&](const auto& f) {
                using T = std::decay_t<decltype(f)>;
                if constexpr (std::is_same_v<T, Decl::Function>) {
                    const Value& closure = env_.globals.at(nameIn(prefix, f.name));
                    auto* def = const_cast<FunctionDef*>(closure.as<FunctionValue>().def);
                    // The clauses are compiled into a new definition and then copied into the
                    // declared one, because that is the one closures already point to. Its name
                    // and process were set in the first pass and are left alone.
                    const FunctionDef* made = function(def->name, f.name.span, f.clauses);
                    def->span = made->span;
                    def->groupArities = made->groupArities;
                    def->clauses = made->clauses;
                } else if constexpr (std::is_same_v<T, Decl::PatternBinding>) {
                    const Core* rhs = compile(*f.body);
                    if (auto* v = std::get_if<Pattern::Variable>(&f.pattern->form); v && !isConstructorName(v->name)) {
                        const Value& global = env_.globals.at(nameIn(prefix, v->name));
                        // For a process the global is a call around the thunk, so the thunk is
                        // taken out of it first. A null result means the global is the thunk
                        // itself.
                        const Value* body = processCalls().callBody ? processCalls().callBody(global) : nullptr;
                        const Value& thunk = body ? *body : global;
                        const_cast<DeferredThunk&>(thunk.as<DeferredThunk>()).setCode(rhs);
                        return;
                    }
                    // The key is rebuilt from the address of the binding's node, so both passes
                    // must run over the same tree. The thunk found here gets its code before the
                    // variables are bound to it.
                    const Value& rhsValue = env_.globals.at("\x01" + std::to_string(reinterpret_cast<uintptr_t>(&f)));
                    const_cast<DeferredThunk&>(rhsValue.as<DeferredThunk>()).setCode(rhs);
                    bindPatternGlobals(*f.pattern, rhsValue, prefix, decl.span);
                } else if constexpr (std::is_same_v<T, Decl::Channel>) {
                    std::vector<Value> sets;
                    for (const ExprPtr& field : f.fields) {
                        // A field's set is compiled now but evaluated only when needed, so it may
                        // refer to types whose declarations come later.
                        auto* t = new DeferredThunk("a field of channel " + f.names.front().text);
                        t->setCode(compileFieldSet(*field));
                        sets.push_back(Value::object(t));
                    }
                    // The names of one declaration share the same thunks. The symbol is reached
                    // through the bare value made in the first pass, which is why setting
                    // fieldSets here reaches the uses of the channel as well.
                    for (const Name& n : f.names) {
                        const Value& bare = env_.globals.at(nameIn(prefix, n));
                        const_cast<Symbol*>(bare.as<DotValue>().symbol)->fieldSets = sets;
                    }
                } else if constexpr (std::is_same_v<T, Decl::DataType>) {
                    for (const Constructor& c : f.constructors) {
                        const Value& bare = env_.globals.at(nameIn(prefix, c.name));
                        std::vector<Value> sets;
                        // As with channels, the thunks put off evaluation; that is what allows a
                        // datatype to have fields of its own type.
                        for (const ExprPtr& field : c.fields) {
                            auto* t = new DeferredThunk("a field of constructor " + c.name.text);
                            t->setCode(compileFieldSet(*field));
                            sets.push_back(Value::object(t));
                        }
                        const_cast<Symbol*>(bare.as<DotValue>().symbol)->fieldSets = std::move(sets);
                    }
                } else if constexpr (std::is_same_v<T, Decl::NameType>) {
                    const Value& thunk = env_.globals.at(nameIn(prefix, f.name));
                    // Compiled as a type, so a dot or tuple in the definition means a product of
                    // sets.
                    const_cast<DeferredThunk&>(thunk.as<DeferredThunk>()).setCode(compileTypeSet(*f.value));
                } else if constexpr (std::is_same_v<T, Decl::SubType>) {
                    // The union of the listed constructors with their (restricted) field sets.
                    Core* app = CodeStore::newCore(Core::Op::App, decl.span);
                    // Builds the application of Union to a set of products, one for each
                    // constructor. With A.{0} | B the products are that of A and {0}, which has
                    // the member A.0, and that of B alone.
                    Core* fn = CodeStore::newCore(Core::Op::Const, decl.span);
                    fn->constant = builtinValues().at("Union");
                    Core* parts = CodeStore::newCore(Core::Op::SetEnum, decl.span);
                    for (const Constructor& c : f.constructors) {
                        Core* product = CodeStore::newCore(Core::Op::App, c.span);
                        // One more than the number of fields, because the constructor is itself
                        // the first factor and the product treats it as a set of one.
                        product->kids = {productFunction(c.fields.size() + 1, false, c.span), lookup(c.name)};
                        for (const ExprPtr& field : c.fields)
                            product->kids.push_back(compileTypeSet(*field));
                        parts->kids.push_back(product);
                    }
                    app->kids = {fn, parts};
                    const Value& thunk = env_.globals.at(nameIn(prefix, f.name));
                    const_cast<DeferredThunk&>(thunk.as<DeferredThunk>()).setCode(app);
                } else if constexpr (std::is_same_v<T, Decl::Module>) {
                    if (!f.parameterised && f.parameters.empty())
                        defineModule(f, prefix + f.name.text + "::");
                } else if constexpr (std::is_same_v<T, Decl::Instance>) {
                    const auto& module = std::get<Decl::Module>(env_.modules.at(f.module.qualifiedText())->form);
                    std::string instancePrefix = prefix + f.name.text + "::";
                    for (size_t i = 0; i < module.parameters.size(); ++i) {
                        // Compiled before defineModule pushes the instance's prefix, so names in
                        // an argument mean what they mean where the instance is written, not
                        // inside the module.
                        const Core* arg = compile(*f.args[i]);
                        auto* argThunk = new DeferredThunk(module.name.text + " parameter");
                        argThunk->setCode(arg);
                        // Done before the module's body is compiled, so that lookups there find
                        // the parameters' thunks and not the missing values left by declare.
                        bindPatternGlobals(*module.parameters[i], Value::object(argThunk), instancePrefix, decl.span);
                    }
                    defineModule(module, instancePrefix);
                } else if constexpr (std::is_same_v<T, Decl::Print>) {
                    // Only compiled and queued here, in source order; nothing is evaluated or
                    // printed while loading.
                    env_.printStatements.push_back({decl.span, f.text, compile(*f.expr)});
                } else if constexpr (std::is_same_v<T, Decl::Assert>) {
                    env_.assertions.push_back(assertion(f.assertion));
                }
            },
            decl.form);
    } catch (const FrontEndError& e) {
        // Panics and lack of memory are not errors of the script, so they end the load at once.
        // Other front-end errors add their messages to the list that bindTopLevel throws.
        if (e.isPanic() || e.isOutOfMemory())
            throw;
        errors_.insert(errors_.end(), e.messages().begin(), e.messages().end());
    }
}

} // namespace ScriptFront
