/*
 * Walks a syntax tree depth first and calls the visitor on the names stored in it, both where they
 * are declared and where they are used. Each forEachName overload handles one kind of node by
 * choosing a branch for its variant form, and the overloads call each other as expressions,
 * patterns, types, assertions and declarations nest. The small walk helpers sit between them,
 * skipping absent children and spreading over lists. Nothing is remembered between calls: a name
 * that occurs twice is visited twice, and the call itself does not tell a declaration from a use.
 * No scopes are tracked either, so a visitor that needs them must work them out itself.
 */
#include "scriptfront/names/name_walker.h"

namespace ScriptFront {

namespace {

// Optional children are null pointers, and this check is what lets the branches below pass them on
// without testing each one. Code that calls forEachName on a dereferenced child directly has no
// such protection.
void walk(const ExprPtr& expr, const NameVisitor& visit)
{
    if (expr)
        forEachName(*expr, visit);
}
void walk(const PatternPtr& pattern, const NameVisitor& visit)
{
    if (pattern)
        forEachName(*pattern, visit);
}
void walk(const std::vector<ExprPtr>& exprs, const NameVisitor& visit)
{
    for (const ExprPtr& expr : exprs)
        walk(expr, visit);
}
// Each statement gives its pattern before its expression, so x <- s visits x and then s; whichever
// of the two is null is skipped. The const covers only the pointers, so the nodes behind them
// still reach the visitor as mutable.
void walk(const std::vector<Stmt>& stmts, const NameVisitor& visit)
{
    for (const Stmt& stmt : stmts) {
        walk(stmt.pattern, visit);
        walk(stmt.expr, visit);
    }
}
void walk(const std::vector<ExprPair>& pairs, const NameVisitor& visit)
{
    for (const ExprPair& pair : pairs) {
        walk(pair.from, visit);
        walk(pair.to, visit);
    }
}

} // namespace

// There is no final else: a form not listed here, such as one holding no names, is passed over
// silently. A new form with names or children therefore needs its own branch, since the compiler
// will not report that it is absent. The order of the walk calls in a branch is the order in which
// the visitor sees the names.
void forEachName(Expr& expr, const NameVisitor& visit)
{
    std::visit(
        [&](auto& form) {
            using F = std::decay_t<decltype(form)>;
            if constexpr (std::is_same_v<F, Expr::Var>) {
                visit(form.name);
            } else if constexpr (std::is_same_v<F, Expr::App>) {
                walk(form.function, visit);
                walk(form.args, visit);
            } else if constexpr (std::is_same_v<F, Expr::Unary>) {
                walk(form.operand, visit);
            } else if constexpr (std::is_same_v<F, Expr::Binary>) {
                walk(form.left, visit);
                walk(form.right, visit);
            } else if constexpr (std::is_same_v<F, Expr::If>) {
                walk(form.condition, visit);
                walk(form.thenBranch, visit);
                walk(form.elseBranch, visit);
            } else if constexpr (std::is_same_v<F, Expr::Let>) {
                // Declarations are visited before the body that uses them. They are dereferenced
                // without a null check, so the list must hold no null entries.
                for (const DeclPtr& decl : form.decls)
                    forEachName(*decl, visit);
                walk(form.body, visit);
            } else if constexpr (std::is_same_v<F, Expr::Lambda>) {
                for (const PatternPtr& param : form.params)
                    walk(param, visit);
                walk(form.body, visit);
            } else if constexpr (std::is_same_v<F, Expr::Tuple> || std::is_same_v<F, Expr::SetEnum> ||
                                 std::is_same_v<F, Expr::SeqEnum> || std::is_same_v<F, Expr::EventSetEnum>) {
                walk(form.elements, visit);
            } else if constexpr (std::is_same_v<F, Expr::SetRange> || std::is_same_v<F, Expr::SeqRange>) {
                walk(form.from, visit);
                walk(form.to, visit);
            } else if constexpr (std::is_same_v<F, Expr::SetComprehension> ||
                                 std::is_same_v<F, Expr::SeqComprehension> ||
                                 std::is_same_v<F, Expr::EventSetComprehension>) {
                // The elements come before the statements that bind their variables: {x | x <- s}
                // visits x in the element, then x in the pattern, then s. A visitor cannot rely on
                // meeting a binding before its uses.
                walk(form.elements, visit);
                walk(form.stmts, visit);
            } else if constexpr (std::is_same_v<F, Expr::MapLiteral>) {
                walk(form.keys, visit);
                walk(form.values, visit);
            } else if constexpr (std::is_same_v<F, Expr::Prefix>) {
                walk(form.event, visit);
                // Each field may have only some of these three parts; the null ones are skipped.
                // The fields precede the body, so a name bound by a field's pattern is visited
                // before its uses in the body.
                for (PrefixField& field : form.fields) {
                    walk(field.value, visit);
                    walk(field.pattern, visit);
                    walk(field.restriction, visit);
                }
                walk(form.body, visit);
            } else if constexpr (std::is_same_v<F, Expr::Guard>) {
                walk(form.condition, visit);
                walk(form.body, visit);
            } else if constexpr (std::is_same_v<F, Expr::ProcessBinary>) {
                walk(form.left, visit);
                // Null for an operator that carries no event set, in which case only the two
                // operands are visited.
                walk(form.events, visit);
                walk(form.right, visit);
            } else if constexpr (std::is_same_v<F, Expr::AlphabetisedParallel>) {
                walk(form.left, visit);
                walk(form.leftAlphabet, visit);
                walk(form.rightAlphabet, visit);
                walk(form.right, visit);
            } else if constexpr (std::is_same_v<F, Expr::LinkedParallel>) {
                walk(form.left, visit);
                walk(form.links, visit);
                // As in a comprehension, the statements follow the links whose variables they
                // bind.
                walk(form.stmts, visit);
                walk(form.right, visit);
            } else if constexpr (std::is_same_v<F, Expr::Hiding> || std::is_same_v<F, Expr::Projection>) {
                walk(form.process, visit);
                walk(form.events, visit);
            } else if constexpr (std::is_same_v<F, Expr::Rename>) {
                walk(form.process, visit);
                walk(form.pairs, visit);
                walk(form.stmts, visit);
            } else if constexpr (std::is_same_v<F, Expr::Replicated>) {
                // Here the statements come first, unlike in a comprehension, so the variables they
                // bind are visited before the events, alphabet and body that use them. The link
                // statements, however, still follow the links. Parts that a given operator does
                // not use are null.
                walk(form.stmts, visit);
                walk(form.events, visit);
                walk(form.alphabet, visit);
                walk(form.links, visit);
                walk(form.linkStmts, visit);
                walk(form.body, visit);
            } else if constexpr (std::is_same_v<F, Expr::PatternOnly>) {
                walk(form.pattern, visit);
            }
        },
        expr.form);
}

// Only variables hold a name directly; the compound forms lead down to them. A pattern form not
// listed, such as one without names, is passed over, so a new compound form needs a branch here.
void forEachName(Pattern& pattern, const NameVisitor& visit)
{
    std::visit(
        [&](auto& form) {
            using F = std::decay_t<decltype(form)>;
            if constexpr (std::is_same_v<F, Pattern::Variable>) {
                visit(form.name);
            } else if constexpr (std::is_same_v<F, Pattern::Tuple> || std::is_same_v<F, Pattern::Sequence> ||
                                 std::is_same_v<F, Pattern::Set>) {
                for (const PatternPtr& element : form.elements)
                    walk(element, visit);
            } else if constexpr (std::is_same_v<F, Pattern::Concat> || std::is_same_v<F, Pattern::Dot> ||
                                 std::is_same_v<F, Pattern::Both>) {
                walk(form.left, visit);
                walk(form.right, visit);
            }
        },
        pattern.form);
}

// Children are dereferenced without a null check, so a type node must have all of its parts.
void forEachName(TypeExpr& type, const NameVisitor& visit)
{
    std::visit(
        [&](auto& form) {
            using F = std::decay_t<decltype(form)>;
            if constexpr (std::is_same_v<F, TypeExpr::Named>) {
                visit(form.name);
            } else if constexpr (std::is_same_v<F, TypeExpr::Set> || std::is_same_v<F, TypeExpr::Seq>) {
                forEachName(*form.element, visit);
            } else if constexpr (std::is_same_v<F, TypeExpr::Tuple>) {
                for (const TypeExprPtr& element : form.elements)
                    forEachName(*element, visit);
            } else if constexpr (std::is_same_v<F, TypeExpr::Map>) {
                forEachName(*form.key, visit);
                forEachName(*form.value, visit);
            } else if constexpr (std::is_same_v<F, TypeExpr::Function>) {
                for (const TypeExprPtr& arg : form.args)
                    forEachName(*arg, visit);
                // The result follows the arguments, so a function type from a to b visits a and
                // then b.
                forEachName(*form.result, visit);
            } else {
                // Takes every remaining form and requires it to have a left and a right part; a
                // new form without them fails to compile until it gets its own branch.
                forEachName(*form.left, visit);
                forEachName(*form.right, visit);
            }
        },
        type.form);
}

void forEachName(Assertion& assertion, const NameVisitor& visit)
{
    std::visit(
        [&](auto& form) {
            using F = std::decay_t<decltype(form)>;
            if constexpr (std::is_same_v<F, Assertion::Refinement>) {
                walk(form.spec, visit);
                walk(form.impl, visit);
            } else if constexpr (std::is_same_v<F, Assertion::PropertyCheck>) {
                walk(form.process, visit);
                walk(form.trace, visit);
            } else {
                // The remaining forms wrap another assertion, which must not be null. The
                // recursive call also visits the inner assertion's own options, before those of
                // the outer one below.
                forEachName(*form.inner, visit);
            }
        },
        assertion.form);
    // Options belong to the assertion rather than to one of its forms, so they are walked outside
    // the variant visit. An option without an event set has a null tauEvents and adds nothing.
    for (AssertionOption& option : assertion.options)
        walk(option.tauEvents, visit);
}

// Visits the names a declaration introduces together with those inside it. As with expressions, an
// unlisted form is passed over without a compile error.
void forEachName(Decl& decl, const NameVisitor& visit)
{
    std::visit(
        [&](auto& form) {
            using F = std::decay_t<decltype(form)>;
            if constexpr (std::is_same_v<F, Decl::Function>) {
                // The function's name is visited once, however many clauses it has. For f(0) = 1
                // and f(n) = n * f(n - 1) the visits are f, then n from the pattern, then n, f, n
                // from the body.
                visit(form.name);
                for (FunctionClause& clause : form.clauses) {
                    // Arguments are grouped because a function may be curried: f(x)(y) has two
                    // groups, visited from left to right before the clause's body.
                    for (auto& group : clause.argumentGroups)
                        for (const PatternPtr& pattern : group)
                            walk(pattern, visit);
                    walk(clause.body, visit);
                }
            } else if constexpr (std::is_same_v<F, Decl::PatternBinding>) {
                walk(form.pattern, visit);
                walk(form.body, visit);
            } else if constexpr (std::is_same_v<F, Decl::TypeAnnotation>) {
                for (Name& name : form.names)
                    visit(name);
                for (TypeConstraint& constraint : form.type.constraints)
                    visit(constraint.variable);
                // The type itself may be absent, and forEachName needs a real node, hence the
                // check.
                if (form.type.type)
                    forEachName(*form.type.type, visit);
            } else if constexpr (std::is_same_v<F, Decl::Channel>) {
                for (Name& name : form.names)
                    visit(name);
                walk(form.fields, visit);
            } else if constexpr (std::is_same_v<F, Decl::DataType> || std::is_same_v<F, Decl::SubType>) {
                visit(form.name);
                // Constructor names are visited along with the type's own, each followed by its
                // fields: datatype T = A | B.T gives T, A, B, T.
                for (Constructor& constructor : form.constructors) {
                    visit(constructor.name);
                    walk(constructor.fields, visit);
                }
            } else if constexpr (std::is_same_v<F, Decl::NameType>) {
                visit(form.name);
                walk(form.value, visit);
            } else if constexpr (std::is_same_v<F, Decl::Transparent> || std::is_same_v<F, Decl::External>) {
                for (Name& name : form.names)
                    visit(name);
            } else if constexpr (std::is_same_v<F, Decl::Module>) {
                visit(form.name);
                for (const PatternPtr& parameter : form.parameters)
                    walk(parameter, visit);
                // Private members are visited before exported ones, and the parameters before
                // both. Neither group is marked for the visitor, so one that must tell them apart
                // has to handle the module itself.
                for (const DeclPtr& member : form.privateDecls)
                    forEachName(*member, visit);
                for (const DeclPtr& member : form.exportedDecls)
                    forEachName(*member, visit);
            } else if constexpr (std::is_same_v<F, Decl::Instance>) {
                visit(form.name);
                // Unlike the name before it, which the declaration introduces, this one refers to
                // a module declared elsewhere; the visitor receives both in the same way.
                visit(form.module);
                walk(form.args, visit);
            } else if constexpr (std::is_same_v<F, Decl::Assert>) {
                forEachName(*form.assertion, visit);
            } else if constexpr (std::is_same_v<F, Decl::Print>) {
                walk(form.expr, visit);
            }
        },
        decl.form);
}

} // namespace ScriptFront
