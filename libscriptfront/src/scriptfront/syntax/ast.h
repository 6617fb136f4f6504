#pragma once
// The CSPM syntax tree. Each node is a struct holding its SourceSpan and a std::variant `form` of the
// node's shapes, so a stage walks it with std::visit or std::get_if. Children are shared pointers: later
// stages may share subtrees and hand expressions out on their own. Every name occurrence is a `Name`
// whose `binding` slot is empty after parsing and filled by the renamer.
//
// The parser drops parentheses (they only group); precedence is recovered by the printer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "scriptfront/syntax/binding.h"
#include "scriptfront/syntax/source.h"

namespace ScriptFront {

struct Expr;
struct Pattern;
struct Decl;
struct TypeExpr;
struct Assertion;
using ExprPtr = std::shared_ptr<Expr>;
using PatternPtr = std::shared_ptr<Pattern>;
using DeclPtr = std::shared_ptr<Decl>;
using TypeExprPtr = std::shared_ptr<TypeExpr>;
using AssertionPtr = std::shared_ptr<Assertion>;

// A name occurrence (in an expression, a pattern, a declaration or a type). `qualifier` holds the module
// path of `M::N::x` (here {"M", "N"} with text "x"); it is empty for a plain name.
struct Name {
    std::string text;
    std::vector<std::string> qualifier;
    SourceSpan span;
    BindingPtr binding; // filled by the renamer

    // "M::N::x" or "x".
    std::string qualifiedText() const;
};

// ---------------------------------------------------------------------------------------------------
// Patterns

struct Pattern {
    struct Variable {
        Name name;
    }; // x (or, once renamed, a field-less constructor/channel)
    struct Wildcard {}; // _
    struct IntLiteral {
        int64_t value;
    }; // 3, -1
    struct BoolLiteral {
        bool value;
    }; // true, false
    struct CharLiteral {
        char32_t value;
    }; // 'a'
    struct StringLiteral {
        std::string value;
    }; // "ab" (UTF-8), i.e. <'a', 'b'>
    struct Tuple {
        std::vector<PatternPtr> elements;
    }; // (p, q), at least two elements
    struct Sequence {
        std::vector<PatternPtr> elements;
    }; // <p, q>, <>
    struct Concat {
        PatternPtr left, right;
    }; // p ^ q (left-associative, like the expression)
    struct Dot {
        PatternPtr left, right;
    }; // p.q (right-associative: c.x.y is c.(x.y))
    struct Set {
        std::vector<PatternPtr> elements;
    }; // {p} or {}
    struct Both {
        PatternPtr left, right;
    }; // p @@ q

    using Form = std::variant<Variable, Wildcard, IntLiteral, BoolLiteral, CharLiteral, StringLiteral, Tuple, Sequence,
                              Concat, Dot, Set, Both>;
    SourceSpan span;
    Form form;
};

// ---------------------------------------------------------------------------------------------------
// Expressions (values and processes share one grammar)

// A statement of a comprehension or a replicated operator: a generator `p <- e` (set and sequence
// comprehensions) or `p : e` (replicated operators) when `pattern` is set, else a boolean guard `e`.
struct Stmt {
    SourceSpan span;
    PatternPtr pattern; // null for a guard
    ExprPtr expr;
};

// One communication field of a prefix: `!e` (output), `?p` / `?p:S` (input), `$p` / `$p:S`
// (nondeterministic input).
struct PrefixField {
    enum class Kind : uint8_t { Output, Input, NondeterministicInput };
    SourceSpan span;
    Kind kind;
    ExprPtr value; // Output only
    PatternPtr pattern; // Input forms only
    ExprPtr restriction; // Input forms: the set after ':', or null
};

// One `from <- to` pair of a renaming, or one `from <-> to` pair of a linked parallel.
struct ExprPair {
    ExprPtr from;
    ExprPtr to;
};

enum class UnaryOp : uint8_t { Negate, Length, Not };

enum class BinaryOp : uint8_t {
    Concat, // ^
    Times,
    Divide,
    Modulo, // * / %
    Plus,
    Minus, // + -
    Dot, // .  (right-associative)
    Equal,
    NotEqual,
    Less,
    Greater,
    LessEqual,
    GreaterEqual, // == != < > <= >=  (non-associative)
    And,
    Or, // and or
};

// Binary process operators. The ones marked (events) carry an event-set expression.
enum class ProcessOp : uint8_t {
    SequentialComposition, // P ; Q
    SlidingChoice, // P [> Q
    Interrupt, // P /\ Q
    SynchronisingInterrupt, // P /+ A +\ Q       (events)
    ExternalChoice, // P [] Q
    SynchronisingExternalChoice, // P [+ A +] Q       (events)
    InternalChoice, // P |~| Q
    GeneralisedParallel, // P [| A |] Q       (events)
    Exception, // P [| A |> Q       (events)
    Interleave, // P ||| Q
};

// Replicated process operators: `op stmts @ body`.
enum class ReplicatedOp : uint8_t {
    ExternalChoice, // [] x:S @ P
    InternalChoice, // |~| x:S @ P
    Interleave, // ||| x:S @ P
    GeneralisedParallel, // [| A |] x:S @ P             (events)
    AlphabetisedParallel, // || x:S @ [A(x)] P(x)        (alphabet)
    SequentialComposition, // ; x:<s> @ P
    LinkedParallel, // [c <-> d] x:<s> @ P         (links)
    SynchronisingExternalChoice, // [+ A +] x:S @ P             (events)
};

struct Expr {
    struct Var {
        Name name;
    }; // x, M::x, STOP, union, Int ...
    struct IntLiteral {
        int64_t value;
    }; // 42 (a minus sign is a Unary Negate)
    struct BoolLiteral {
        bool value;
    }; // true, false
    struct CharLiteral {
        char32_t value;
    }; // 'a'
    struct StringLiteral {
        std::string value;
    }; // "ab" (UTF-8)
    struct App {
        ExprPtr function;
        std::vector<ExprPtr> args;
    }; // f(x, y); f(x)(y) nests; f() has no args
    struct Unary {
        UnaryOp op;
        ExprPtr operand;
    }; // -e, #e, not e
    struct Binary {
        BinaryOp op;
        ExprPtr left, right;
    }; // value operators, and the dot
    struct If {
        ExprPtr condition, thenBranch, elseBranch;
    }; // if b then e1 else e2
    struct Let {
        std::vector<DeclPtr> decls;
        ExprPtr body;
    }; // let decls within e
    struct Lambda {
        std::vector<PatternPtr> params;
        ExprPtr body;
    }; // \ p1, p2 @ e
    struct Tuple {
        std::vector<ExprPtr> elements;
    }; // (a, b), at least two elements
    struct SetEnum {
        std::vector<ExprPtr> elements;
    }; // {a, b}, {}
    struct SetRange {
        ExprPtr from, to;
    }; // {a..b}; {a..} has `to` null
    struct SetComprehension {
        std::vector<ExprPtr> elements;
        std::vector<Stmt> stmts;
    }; // {e | x <- S, g}
    struct SeqEnum {
        std::vector<ExprPtr> elements;
    }; // <a, b>, <>
    struct SeqRange {
        ExprPtr from, to;
    }; // <a..b>; <a..> has `to` null
    struct SeqComprehension {
        std::vector<ExprPtr> elements;
        std::vector<Stmt> stmts;
    }; // <e | x <- s>
    struct EventSetEnum {
        std::vector<ExprPtr> elements;
    }; // {| c, d.1 |}
    struct EventSetComprehension {
        std::vector<ExprPtr> elements;
        std::vector<Stmt> stmts;
    }; // {| c.x | x <- S |}
    struct MapLiteral {
        std::vector<ExprPtr> keys, values;
    }; // (| k1 => v1, k2 => v2 |)

    // Processes.
    struct Prefix {
        ExprPtr event;
        std::vector<PrefixField> fields;
        ExprPtr body;
    }; // c.1?x!y -> P
    struct Guard {
        ExprPtr condition;
        ExprPtr body;
    }; // b & P
    struct ProcessBinary {
        ProcessOp op;
        ExprPtr left;
        ExprPtr events;
        ExprPtr right;
    }; // events null unless the op takes them
    struct AlphabetisedParallel {
        ExprPtr left, leftAlphabet, rightAlphabet, right;
    }; // P [A || B] Q
    struct LinkedParallel {
        ExprPtr left;
        std::vector<ExprPair> links;
        std::vector<Stmt> stmts;
        ExprPtr right;
    }; // P [c <-> d | x <- S] Q
    struct Hiding {
        ExprPtr process, events;
    }; // P \ A
    struct Projection {
        ExprPtr process, events;
    }; // P |\ A
    struct Rename {
        ExprPtr process;
        std::vector<ExprPair> pairs;
        std::vector<Stmt> stmts;
    }; // P[[a <- b | x <- S]]
    struct Replicated { // op stmts @ body (stmts use `:` generators)
        ReplicatedOp op;
        std::vector<Stmt> stmts;
        ExprPtr events; // GeneralisedParallel, SynchronisingExternalChoice
        ExprPtr alphabet; // AlphabetisedParallel: the [A(x)] after '@'
        std::vector<ExprPair> links; // LinkedParallel
        std::vector<Stmt> linkStmts; // LinkedParallel: [a.x <-> b.x | x <- S]
        ExprPtr body;
    };

    // Only while parsing: a pattern-only form (`_`, `p @@ q`) met where an expression is parsed that may
    // turn out to be a pattern. Never present in a tree the parser returns.
    struct PatternOnly {
        PatternPtr pattern;
    };

    using Form =
        std::variant<Var, IntLiteral, BoolLiteral, CharLiteral, StringLiteral, App, Unary, Binary, If, Let, Lambda,
                     Tuple, SetEnum, SetRange, SetComprehension, SeqEnum, SeqRange, SeqComprehension, EventSetEnum,
                     EventSetComprehension, MapLiteral, Prefix, Guard, ProcessBinary, AlphabetisedParallel,
                     LinkedParallel, Hiding, Projection, Rename, Replicated, PatternOnly>;
    SourceSpan span;
    Form form;
};

// ---------------------------------------------------------------------------------------------------
// Types of annotations

struct TypeExpr {
    struct Named {
        Name name;
    }; // Int, Bool, Char, Proc, Event, a datatype, a type variable
    struct Set {
        TypeExprPtr element;
    }; // {T}
    struct Seq {
        TypeExprPtr element;
    }; // <T>
    struct Tuple {
        std::vector<TypeExprPtr> elements;
    }; // (T1, T2)
    struct Map {
        TypeExprPtr key, value;
    }; // (| K => V |)
    struct Function {
        std::vector<TypeExprPtr> args;
        TypeExprPtr result;
    }; // (T1, T2) -> T, T -> T (right-assoc)
    struct Dot {
        TypeExprPtr left, right;
    }; // T1.T2 (right-assoc)
    struct Yield {
        TypeExprPtr left, right;
    }; // T1 => T2 (right-assoc)

    using Form = std::variant<Named, Set, Seq, Tuple, Map, Function, Dot, Yield>;
    SourceSpan span;
    Form form;
};

// `Eq a` in `(Eq a, Set a) => T`.
struct TypeConstraint {
    SourceSpan span;
    Name typeClass; // Eq, Ord, Set, Complete, Yieldable, Inputable
    Name variable;
};

struct TypeScheme {
    SourceSpan span;
    std::vector<TypeConstraint> constraints;
    TypeExprPtr type;
};

// ---------------------------------------------------------------------------------------------------
// Assertions

// Semantic models, numbered as the bridge numbers them (None = 0 when a property names none).
enum class Model : uint8_t {
    None = 0,
    Traces = 1,
    Failures = 2,
    FailuresDivergences = 3,
    Refusals = 4,
    RefusalsDivergences = 5,
    Revivals = 6,
    RevivalsDivergences = 7,
};

enum class Property : uint8_t { DeadlockFree, Deterministic, LivelockFree, HasTrace };

// An option after an assertion: `:[tau priority]: A` or `:[partial order reduce [mode]]`.
struct AssertionOption {
    enum class Kind : uint8_t { TauPriority, PartialOrderReduce };
    SourceSpan span;
    Kind kind;
    ExprPtr tauEvents; // TauPriority
    std::optional<std::string> mode; // PartialOrderReduce: the mode as written, when given
};

struct Assertion {
    struct Refinement {
        ExprPtr spec;
        Model model;
        ExprPtr impl;
    }; // SPEC [T= IMPL
    struct PropertyCheck {
        ExprPtr process;
        Property property;
        Model model;
        std::vector<ExprPtr> trace;
    }; // P :[deadlock free [F]]; trace for has trace
    struct Negation {
        AssertionPtr inner;
    }; // not A

    using Form = std::variant<Refinement, PropertyCheck, Negation>;
    SourceSpan span;
    Form form;
    std::vector<AssertionOption> options; // empty for a Negation (its inner assertion holds them)
};

// ---------------------------------------------------------------------------------------------------
// Declarations

// One clause `f(p1, p2)(p3) = e` of a function: one pattern list per bracket group.
struct FunctionClause {
    SourceSpan span;
    std::vector<std::vector<PatternPtr>> argumentGroups;
    ExprPtr body;
};

// A constructor of a datatype or subtype: `B.{0..2}.Bool` has fields {0..2} and Bool.
struct Constructor {
    SourceSpan span;
    Name name;
    std::vector<ExprPtr> fields;
};

struct Decl {
    struct Function {
        Name name;
        std::vector<FunctionClause> clauses;
    }; // adjacent clauses of one name
    struct PatternBinding {
        PatternPtr pattern;
        ExprPtr body;
    }; // P = e, (a, b) = e, <x>^xs = s
    struct TypeAnnotation {
        std::vector<Name> names;
        TypeScheme type;
    }; // f, g :: (Eq a) => a -> Bool
    struct Channel {
        std::vector<Name> names;
        std::vector<ExprPtr> fields;
    }; // channel c, d : T1.T2
    struct DataType {
        Name name;
        std::vector<Constructor> constructors;
    }; // datatype T = A | B.{0..2}
    struct SubType {
        Name name;
        std::vector<Constructor> constructors;
    }; // subtype S = A | B.{0}
    struct NameType {
        Name name;
        ExprPtr value;
    }; // nametype N = {0..3}.Bool
    struct Transparent {
        std::vector<Name> names;
    }; // transparent normal, sbisim
    struct External {
        std::vector<Name> names;
    }; // external chase
    struct Module { // module M(x) ... exports ... endmodule
        Name name;
        std::vector<PatternPtr> parameters; // empty for an unparameterised module
        bool parameterised = false; // module M() has no parameters but is parameterised
        std::vector<DeclPtr> privateDecls; // before `exports`
        std::vector<DeclPtr> exportedDecls; // after `exports`
        bool hasExports = false; // `exports` was written
    };
    struct Instance {
        Name name;
        Name module;
        std::vector<ExprPtr> args;
    }; // instance I = M(1, 2)
    struct Assert {
        AssertionPtr assertion;
    }; // assert ...
    struct Print {
        ExprPtr expr;
        std::string text;
    }; // print e (text: e as written)

    using Form = std::variant<Function, PatternBinding, TypeAnnotation, Channel, DataType, SubType, NameType,
                              Transparent, External, Module, Instance, Assert, Print>;
    SourceSpan span;
    Form form;
};

// A parsed script: its top-level declarations with every include spliced in at its place, and the files
// read, in the order the parser opened them (the script first; a text parsed from memory lists only the
// files it includes).
struct ParsedScript {
    std::vector<DeclPtr> decls;
    std::vector<std::string> filesRead;
};

// An interactive statement: an expression, an assertion or declarations.
struct InteractiveStmt {
    using Form = std::variant<ExprPtr, AssertionPtr, std::vector<DeclPtr>>;
    Form form;
};

// Convenience constructors used by the parser and by later stages that build trees.
template <class F>
ExprPtr makeExpr(const SourceSpan& span, F&& form)
{
    return std::make_shared<Expr>(Expr{span, std::forward<F>(form)});
}
template <class F>
PatternPtr makePattern(const SourceSpan& span, F&& form)
{
    return std::make_shared<Pattern>(Pattern{span, std::forward<F>(form)});
}
template <class F>
DeclPtr makeDecl(const SourceSpan& span, F&& form)
{
    return std::make_shared<Decl>(Decl{span, std::forward<F>(form)});
}
template <class F>
TypeExprPtr makeTypeExpr(const SourceSpan& span, F&& form)
{
    return std::make_shared<TypeExpr>(TypeExpr{span, std::forward<F>(form)});
}

} // namespace ScriptFront
