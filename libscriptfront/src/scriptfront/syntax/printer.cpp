/*
 * Turns syntax trees back into CSPM text. Each pretty function builds a Printer for one call and
 * returns a Doc, and each print function renders such a Doc to a string. Inside the Printer, a
 * parent passes every child the loosest level that may stand unbracketed there and whether more
 * text follows, and the child compares its own level with that to decide on brackets. The one
 * piece of state that changes during printing is a flag for being directly between `<` and `>`,
 * where a bare greater-than sign would read as the closing bracket. Code that opens another kind
 * of bracket clears the flag and then restores it.
 */
#include "scriptfront/syntax/printer.h"

#include "scriptfront/syntax/precedence.h"

namespace ScriptFront {

// Joins the qualifier parts and the name with `::`, so qualifier {"M", "N"} and text "x" give
// "M::N::x".
std::string Name::qualifiedText() const
{
    if (qualifier.empty())
        return text;
    std::string result;
    for (const std::string& part : qualifier)
        result += part + "::";
    return result + text;
}

namespace {

using namespace Precedence;

// Where a form ends a construct (an if branch, a body after `@` or `within`): everything but the open-ended
// forms stands there unbracketed, and those only when nothing follows.
constexpr int Body = OpenEnded - 1;

// Merges several lambdas into one callable for std::visit, which picks the overload matching the
// alternative held. Without the using line the inherited call operators would be ambiguous.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets `Overloaded{a, b}` deduce its base types from the lambdas given.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Escapes one byte of a literal. Only the quote that delimits the literal is escaped: a double
// quote passes through unchanged inside a character literal, and a single quote inside a string.
void appendEscaped(std::string& out, char c, char quote)
{
    switch (c) {
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\t': out += "\\t"; break;
    case '\r': out += "\\r"; break;
    case '\0': out += "\\0"; break;
    default:
        if (c == quote)
            out += '\\';
        out += c;
    }
}

const char* binaryOpText(BinaryOp op)
{
    switch (op) {
    case BinaryOp::Concat: return "^";
    case BinaryOp::Times: return "*";
    case BinaryOp::Divide: return "/";
    case BinaryOp::Modulo: return "%";
    case BinaryOp::Plus: return "+";
    case BinaryOp::Minus: return "-";
    case BinaryOp::Dot: return ".";
    case BinaryOp::Equal: return "==";
    case BinaryOp::NotEqual: return "!=";
    case BinaryOp::Less: return "<";
    case BinaryOp::Greater: return ">";
    case BinaryOp::LessEqual: return "<=";
    case BinaryOp::GreaterEqual: return ">=";
    case BinaryOp::And: return "and";
    case BinaryOp::Or: return "or";
    }
    return "?";
}

// The six comparison operators share the default case, so an operator added to BinaryOp gets level
// Compare here unless it is given a case of its own.
int binaryLevel(BinaryOp op)
{
    switch (op) {
    case BinaryOp::Concat: return Concat;
    case BinaryOp::Times:
    case BinaryOp::Divide:
    case BinaryOp::Modulo: return Multiply;
    case BinaryOp::Plus:
    case BinaryOp::Minus: return Add;
    case BinaryOp::Dot: return Dot;
    case BinaryOp::And: return And;
    case BinaryOp::Or: return Or;
    default: return Compare;
    }
}

int processLevel(ProcessOp op)
{
    switch (op) {
    case ProcessOp::SequentialComposition: return Sequential;
    case ProcessOp::SlidingChoice: return Sliding;
    case ProcessOp::Interrupt:
    case ProcessOp::SynchronisingInterrupt: return Interrupt;
    case ProcessOp::ExternalChoice:
    case ProcessOp::SynchronisingExternalChoice: return ExternalChoice;
    case ProcessOp::InternalChoice: return InternalChoice;
    case ProcessOp::GeneralisedParallel:
    case ProcessOp::Exception: return Parallel;
    case ProcessOp::Interleave: return Interleave;
    }
    return Parallel;
}

// Gives the level of the outermost operator of an expression, which its parent compares with what
// it allows. All lambdas must return the same type for std::visit, hence the casts of enumerators
// to int beside the helpers that already return int.
int exprLevel(const Expr& expr)
{
    return std::visit(Overloaded{
                          [](const Expr::App&) { return int(Application); },
                          [](const Expr::Rename&) { return int(Application); },
                          [](const Expr::Unary& u) {
                              // Length sits at the level of `^` and negation at that of `*`, so
                              // `#s ^ t` is the length of s followed by the `^`, and brackets are
                              // needed to measure the whole.
                              return int(u.op == UnaryOp::Length ? Concat : u.op == UnaryOp::Negate ? Multiply : Not);
                          },
                          [](const Expr::Binary& b) { return binaryLevel(b.op); },
                          [](const Expr::Prefix&) { return int(Prefix); },
                          [](const Expr::Guard&) { return int(Prefix); },
                          [](const Expr::ProcessBinary& p) { return processLevel(p.op); },
                          [](const Expr::AlphabetisedParallel&) { return int(Parallel); },
                          [](const Expr::LinkedParallel&) { return int(Parallel); },
                          [](const Expr::Hiding&) { return int(Hiding); },
                          [](const Expr::Projection&) { return int(Hiding); },
                          [](const Expr::If&) { return int(OpenEnded); },
                          [](const Expr::Let&) { return int(OpenEnded); },
                          [](const Expr::Lambda&) { return int(OpenEnded); },
                          [](const Expr::Replicated&) { return int(OpenEnded); },
                          [](const auto&) { return int(Atom); },
                      },
                      expr.form);
}

// A negative literal prints with a leading minus sign, so it counts as Multiply and not as an
// atom: -1 as an operand of `^` becomes `(-1)`, as 3 is above the 2 allowed there. The result
// never exceeds Or, so a caller allowing Or gets brackets only in fully bracketed mode.
int patternLevel(const Pattern& pattern)
{
    if (auto* i = std::get_if<Pattern::IntLiteral>(&pattern.form))
        return i->value < 0 ? Multiply : Atom;
    if (std::holds_alternative<Pattern::Concat>(pattern.form))
        return Concat;
    if (std::holds_alternative<Pattern::Dot>(pattern.form))
        return Dot;
    if (std::holds_alternative<Pattern::Both>(pattern.form))
        return Or;
    return Atom;
}

// Builds the Doc for every kind of node by mutual recursion: expressions contain patterns and,
// through `let`, declarations, which contain expressions again. The sequence flag is shared by
// that whole recursion, so a method that changes it must put the old value back before returning.
class Printer {
public:
    explicit Printer(const PrintOptions& options) : options_(options) {}

    // Brackets around a form of level `level` printed where at most `maxLevel` may stand unbracketed;
    // `trailing` says something follows it (so an open-ended form must be closed off).
    bool needsBrackets(int level, int maxLevel, bool trailing) const
    {
        // In this mode precedence is ignored: any operand that is not an atom gets brackets, so `a
        // + b * c` prints as `a + (b * c)`.
        if (options_.fullyBracketed) {
            // Calls and renamings stay bare even here, so `f(x) + 1` does not become `(f(x)) + 1`.
            if (level == Application && maxLevel >= Application)
                return false;
            // A maxLevel of OpenEnded marks a place already delimited, such as a list element or
            // the whole text, where only an open-ended form with something after it needs closing
            // off.
            return (level > Atom && maxLevel < OpenEnded) || (level == OpenEnded && trailing);
        }
        // A looser form than allowed needs brackets, except an open-ended one at the very end. In
        // `a * (b + c)` the right operand may be at most level 2 and `+` is 4, so it is bracketed;
        // in `1 + if c then 2 else 3` the `if` is far looser but nothing follows it, so it stays
        // bare.
        return level > maxLevel && !(level == OpenEnded && !trailing);
    }

    // Prints an expression with brackets if its context calls for them. `trailing` must be passed
    // down to whatever child ends the form, since text after the parent also comes after that last
    // child.
    Doc expr(const Expr& e, int maxLevel = OpenEnded, bool trailing = false)
    {
        int level = exprLevel(e);
        bool brackets = needsBrackets(level, maxLevel, trailing);
        // Directly inside `<...>` a greater-than comparison is bracketed whatever its level, as in
        // `<(a > b), c>`; otherwise its sign could be taken for the end of the sequence.
        if (inSequence_) {
            if (auto* b = std::get_if<Expr::Binary>(&e.form))
                brackets |= b->op == BinaryOp::Greater || b->op == BinaryOp::GreaterEqual;
        }
        if (!brackets)
            return body(e, trailing);
        // Brackets shield their contents: a `>` within them cannot close the sequence, and the
        // closing bracket ends any open-ended form, so the body is printed with the flag cleared
        // and nothing trailing.
        bool saved = inSequence_;
        inSequence_ = false;
        Doc d = "(" + body(e, false) + ")";
        inSequence_ = saved;
        return d;
    }

    // Works as expr() does, but needs no `trailing`, because no pattern form is open-ended.
    Doc pattern(const Pattern& p, int maxLevel = OpenEnded)
    {
        int level = patternLevel(p);
        bool brackets = needsBrackets(level, maxLevel, false);
        Doc d = std::visit(
            Overloaded{
                [](const Pattern::Variable& v) { return prettyName(v.name); },
                [](const Pattern::Wildcard&) { return Doc("_"); },
                [](const Pattern::IntLiteral& v) { return Doc(std::to_string(v.value)); },
                [](const Pattern::BoolLiteral& v) { return Doc(v.value ? "true" : "false"); },
                [](const Pattern::CharLiteral& v) { return Doc(quoteChar(v.value)); },
                [](const Pattern::StringLiteral& v) { return Doc(quoteString(v.value)); },
                [&](const Pattern::Tuple& v) { return bracketList("(", patterns(v.elements), ")"); },
                [&](const Pattern::Sequence& v) { return bracketList("<", patterns(v.elements), ">"); },
                [&](const Pattern::Set& v) { return bracketList("{", patterns(v.elements), "}"); },
                [&](const Pattern::Concat& v) {
                    // `^` associates to the left: the right side allows one level less, so x ^ (y
                    // ^ z) keeps its brackets and (x ^ y) ^ z prints without them. In the cases
                    // below, `.` is the mirror image and `@@` follows `^`.
                    return pattern(*v.left, Concat) + " ^ " + pattern(*v.right, Concat - 1);
                },
                [&](const Pattern::Dot& v) { return pattern(*v.left, Dot - 1) + "." + pattern(*v.right, Dot); },
                [&](const Pattern::Both& v) { return pattern(*v.left, Or) + " @@ " + pattern(*v.right, Or - 1); },
            },
            p.form);
        return brackets ? "(" + d + ")" : d;
    }

    // The default level suits items inside brackets, which need none of their own. Callers that
    // print bare parameters pass Or, so that fully bracketed mode closes off compound ones.
    std::vector<Doc> patterns(const std::vector<PatternPtr>& items, int level = OpenEnded)
    {
        std::vector<Doc> docs;
        docs.reserve(items.size());
        for (const PatternPtr& item : items)
            docs.push_back(pattern(*item, level));
        return docs;
    }

    // Leaves the sequence flag as it finds it; inner() and sequenceItems() set it first and are
    // the ones to call for bracketed lists.
    std::vector<Doc> exprs(const std::vector<ExprPtr>& items, int level = OpenEnded)
    {
        std::vector<Doc> docs;
        docs.reserve(items.size());
        for (const ExprPtr& item : items)
            docs.push_back(expr(*item, level));
        return docs;
    }

    // Elements of a bracket other than a sequence.
    std::vector<Doc> inner(const std::vector<ExprPtr>& items)
    {
        // These elements may sit in a set or tuple that is itself a sequence element, as in `<{a >
        // b}>`, where the inner brackets make the comparison unambiguous.
        bool saved = inSequence_;
        inSequence_ = false;
        std::vector<Doc> docs = exprs(items);
        inSequence_ = saved;
        return docs;
    }

    // Prints elements that stand directly between `<` and `>`, so greater-than comparisons among
    // them come out bracketed.
    std::vector<Doc> sequenceItems(const std::vector<ExprPtr>& items)
    {
        bool saved = inSequence_;
        inSequence_ = true;
        std::vector<Doc> docs = exprs(items);
        inSequence_ = saved;
        return docs;
    }

    // Prints the generators and conditions of a comprehension or replicated operator. An item with
    // a pattern is a generator, written with the given arrow (` <- ` or `:`); one without is a
    // condition. Expressions are printed as if followed by more text, even the last, so an
    // open-ended form here is bracketed.
    Doc stmts(const std::vector<Stmt>& items, const char* arrow)
    {
        std::vector<Doc> docs;
        for (const Stmt& stmt : items) {
            if (stmt.pattern)
                docs.push_back(pattern(*stmt.pattern, Or) + arrow + expr(*stmt.expr, Or, true));
            else
                docs.push_back(expr(*stmt.expr, Or, true));
        }
        return commaList(docs);
    }

    // Prints `open elements | generators close`. Both halves stand between the same brackets, so
    // both need the same flag: `<x | x <- s, (x > 1)>` brackets its condition, while the set
    // version leaves `x > 1` bare.
    Doc comprehension(const char* open, const std::vector<ExprPtr>& elements, const std::vector<Stmt>& generators,
                      const char* close, bool sequence)
    {
        std::vector<Doc> items = sequence ? sequenceItems(elements) : inner(elements);
        // Set only after the elements are printed, since sequenceItems() and inner() handle the
        // flag themselves.
        bool saved = inSequence_;
        inSequence_ = sequence;
        Doc d =
            (Doc(open) + (commaList(items) + " |" + Doc::line() + stmts(generators, " <- ")).nest(2) + close).group();
        inSequence_ = saved;
        return d;
    }

    // Prints the bracketed link list of a linked parallel, with ` | ` and the generators added
    // only when there are some. The square brackets delimit everything, so the sequence flag is
    // off throughout.
    Doc links(const std::vector<ExprPair>& pairs, const std::vector<Stmt>& generators)
    {
        std::vector<Doc> docs;
        bool saved = inSequence_;
        inSequence_ = false;
        for (const ExprPair& pair : pairs)
            docs.push_back(expr(*pair.from, OpenEnded, true) + " <-> " + expr(*pair.to));
        Doc d = commaList(docs);
        if (!generators.empty())
            d += " | " + stmts(generators, " <- ");
        inSequence_ = saved;
        return "[" + d + "]";
    }

    // Prints a set standing inside an operator's own brackets, such as `[| A |]`, which is why
    // neither a level nor the sequence flag applies. The pointer must not be null.
    Doc eventSet(const ExprPtr& events)
    {
        bool saved = inSequence_;
        inSequence_ = false;
        Doc d = expr(*events);
        inSequence_ = saved;
        return d;
    }

    // Dereferences `events` only for the four operators that carry a set (synchronising interrupt,
    // synchronising external choice, generalised parallel and exception), so it may be null for
    // the others.
    Doc processOperator(ProcessOp op, const ExprPtr& events)
    {
        switch (op) {
        case ProcessOp::SequentialComposition: return ";";
        case ProcessOp::SlidingChoice: return "[>";
        case ProcessOp::Interrupt: return "/\\";
        case ProcessOp::SynchronisingInterrupt: return "/+ " + eventSet(events) + " +\\";
        case ProcessOp::ExternalChoice: return "[]";
        case ProcessOp::SynchronisingExternalChoice: return "[+ " + eventSet(events) + " +]";
        case ProcessOp::InternalChoice: return "|~|";
        case ProcessOp::GeneralisedParallel: return "[| " + eventSet(events) + " |]";
        case ProcessOp::Exception: return "[| " + eventSet(events) + " |>";
        case ProcessOp::Interleave: return "|||";
        }
        return "?";
    }

    // Treats every infix process operator as left-associative. (P [] Q) [] R prints without
    // brackets, while P [] (Q [] R) keeps them, because the right side allows one level less. The
    // left operand always has the operator after it, so an open-ended form there is bracketed.
    Doc infixProcess(const Expr& left, const Doc& op, const Expr& right, int level, bool trailing)
    {
        return (expr(left, level, true) + Doc::line() + op + " " + expr(right, level - 1, trailing)).group();
    }

    // {a..b}, {a..}, <a..b>, <a..>.
    Doc range(const char* open, const Expr& from, const ExprPtr& to, const char* close, bool sequence)
    {
        // A null `to` means an open range and prints nothing after the dots. For `<a..b>` the flag
        // is set, so a bound containing `>` is bracketed; for a set it is cleared, in case the set
        // lies within a sequence.
        bool saved = inSequence_;
        inSequence_ = sequence;
        Doc d = open + expr(from, OpenEnded, true) + ".." + (to ? expr(*to) : Doc()) + close;
        inSequence_ = saved;
        return d;
    }

    Doc hiding(const Expr& process, const char* op, const Expr& events, bool trailing)
    {
        return (expr(process, Hiding, true) + Doc::line() + op + expr(events, Or, trailing)).group();
    }

    // Prints a form without its own outer brackets, which expr() has already decided on. There is
    // no catch-all lambda, so a new expression form fails to compile until it is handled here,
    // whereas exprLevel() would quietly treat it as an atom; add it to both.
    Doc body(const Expr& e, bool trailing)
    {
        return std::visit(
            Overloaded{
                [](const Expr::Var& v) { return prettyName(v.name); },
                [](const Expr::IntLiteral& v) { return Doc(std::to_string(v.value)); },
                [](const Expr::BoolLiteral& v) { return Doc(v.value ? "true" : "false"); },
                [](const Expr::CharLiteral& v) { return Doc(quoteChar(v.value)); },
                [](const Expr::StringLiteral& v) { return Doc(quoteString(v.value)); },
                [&](const Expr::App& v) {
                    Doc function = expr(*v.function, Application, true);
                    return function + bracketList("(", inner(v.args), ")");
                },
                [&](const Expr::Unary& v) {
                    switch (v.op) {
                    // The operand may be at most Concat, so a double negation prints as `-(-x)`;
                    // without the brackets it would be `--x`, and `--` starts a comment in CSPM.
                    case UnaryOp::Negate: return "-" + expr(*v.operand, Concat, trailing);
                    case UnaryOp::Length: return "#" + expr(*v.operand, Application, trailing);
                    default: return "not " + expr(*v.operand, Not, trailing);
                    }
                },
                [&](const Expr::Binary& v) {
                    // The level allowed on each side encodes associativity. For `-` (level 4) the
                    // left allows 4 and the right 3, so a - (b - c) keeps its brackets and (a - b)
                    // - c loses them. Dot reverses the two sides. Comparisons allow only 5 on both
                    // sides, so a comparison nested in another is always bracketed.
                    int level = binaryLevel(v.op);
                    bool right = v.op == BinaryOp::Dot;
                    bool none = level == Compare;
                    Doc left = expr(*v.left, right || none ? level - 1 : level, true);
                    Doc rhs = expr(*v.right, right ? level : level - 1, trailing);
                    if (v.op == BinaryOp::Dot)
                        return left + "." + rhs;
                    return left + " " + binaryOpText(v.op) + " " + rhs;
                },
                [&](const Expr::If& v) {
                    // Only the else branch can end the whole expression, so it alone inherits
                    // `trailing`. An `if` nested in the condition or the then branch is bracketed,
                    // while one in the else branch stays bare and forms a chain.
                    return (Doc("if ") + expr(*v.condition, Body, true) + Doc::line() + "then " +
                            expr(*v.thenBranch, Body, true) + Doc::line() + "else " +
                            expr(*v.elseBranch, Body, trailing))
                        .nest(2)
                        .group();
                },
                [&](const Expr::Let& v) {
                    // The declarations are enclosed by `let` and `within`, so a `>` in them needs
                    // no brackets. The body after `within` is still exposed to an enclosing
                    // sequence and is printed with the flag restored.
                    bool saved = inSequence_;
                    inSequence_ = false;
                    Doc decls = declList(v.decls);
                    inSequence_ = saved;
                    // A single declaration may share a line with `let` and `within`; several are
                    // always put on lines of their own, and so none at all also takes the hard
                    // line.
                    Doc separator = v.decls.size() == 1 ? Doc::line() : Doc::hardLine();
                    return (Doc("let") + (separator + decls).nest(4) + separator + "within " +
                            expr(*v.body, Body, trailing))
                        .group();
                },
                [&](const Expr::Lambda& v) {
                    return Doc("\\ ") + join(patterns(v.params, Or), ", ") + " @ " + expr(*v.body, Body, trailing);
                },
                [&](const Expr::Tuple& v) { return bracketList("(", inner(v.elements), ")"); },
                [&](const Expr::SetEnum& v) { return bracketList("{", inner(v.elements), "}"); },
                [&](const Expr::SetRange& v) { return range("{", *v.from, v.to, "}", false); },
                [&](const Expr::SetComprehension& v) { return comprehension("{", v.elements, v.stmts, "}", false); },
                [&](const Expr::SeqEnum& v) { return bracketList("<", sequenceItems(v.elements), ">"); },
                [&](const Expr::SeqRange& v) { return range("<", *v.from, v.to, ">", true); },
                [&](const Expr::SeqComprehension& v) { return comprehension("<", v.elements, v.stmts, ">", true); },
                [&](const Expr::EventSetEnum& v) {
                    // The bracket strings carry their own inner spaces, so the empty set is
                    // written out with just one.
                    return v.elements.empty() ? Doc("{| |}") : bracketList("{| ", inner(v.elements), " |}");
                },
                [&](const Expr::EventSetComprehension& v) {
                    return comprehension("{| ", v.elements, v.stmts, " |}", false);
                },
                [&](const Expr::MapLiteral& v) {
                    // Keys and values are parallel vectors: values must hold at least as many
                    // items as keys, and entry i pairs the two at index i. Keys are followed by
                    // `=>`, so open-ended ones are bracketed; values are not.
                    bool saved = inSequence_;
                    inSequence_ = false;
                    std::vector<Doc> entries;
                    for (size_t i = 0; i < v.keys.size(); ++i)
                        entries.push_back(expr(*v.keys[i], Or, true) + " => " + expr(*v.values[i]));
                    inSequence_ = saved;
                    if (entries.empty())
                        return Doc("(| |)");
                    return bracketList("(| ", entries, " |)");
                },
                [&](const Expr::Prefix& v) {
                    // Builds the event and its fields from left to right, such as `c!x?y:S`. Field
                    // values, patterns and restrictions allow at most Dot, so `c!a.b` stays bare
                    // while a comparison is bracketed, as in `c!(a == b)`.
                    Doc head = expr(*v.event, Or, true);
                    for (const PrefixField& field : v.fields) {
                        switch (field.kind) {
                        case PrefixField::Kind::Output: head += "!" + expr(*field.value, Dot, true); break;
                        case PrefixField::Kind::Input:
                        case PrefixField::Kind::NondeterministicInput:
                            head += field.kind == PrefixField::Kind::Input ? "?" : "$";
                            head += pattern(*field.pattern, Dot);
                            if (field.restriction)
                                head += ":" + expr(*field.restriction, Dot, true);
                            break;
                        }
                    }
                    // A chain of prefixes breaks into one event per line, all at one indentation.
                    return (head + " ->" + Doc::line() + expr(*v.body, Prefix, trailing)).group();
                },
                [&](const Expr::Guard& v) {
                    // The body allows Prefix, the level guards share with prefixes, so `b & c & P`
                    // and `b & e -> P` need no brackets. Unlike a prefix's body, this one is
                    // nested by two when it moves to a new line.
                    return (expr(*v.condition, Or, true) + " &" +
                            (Doc::line() + expr(*v.body, Prefix, trailing)).nest(2))
                        .group();
                },
                [&](const Expr::ProcessBinary& v) {
                    return infixProcess(*v.left, processOperator(v.op, v.events), *v.right, processLevel(v.op),
                                        trailing);
                },
                [&](const Expr::AlphabetisedParallel& v) {
                    Doc op = "[" + eventSet(v.leftAlphabet) + " || " + eventSet(v.rightAlphabet) + "]";
                    return infixProcess(*v.left, op, *v.right, Parallel, trailing);
                },
                [&](const Expr::LinkedParallel& v) {
                    return infixProcess(*v.left, links(v.links, v.stmts), *v.right, Parallel, trailing);
                },
                [&](const Expr::Hiding& v) { return hiding(*v.process, "\\ ", *v.events, trailing); },
                [&](const Expr::Projection& v) { return hiding(*v.process, "|\\ ", *v.events, trailing); },
                [&](const Expr::Rename& v) {
                    // The pairs and generators lie inside `[[ ]]`, so the flag is cleared for them
                    // and restored before the process is printed, since the process stands outside
                    // those brackets. Successive renamings of one process need no brackets.
                    bool saved = inSequence_;
                    inSequence_ = false;
                    std::vector<Doc> pairs;
                    for (const ExprPair& pair : v.pairs)
                        pairs.push_back(expr(*pair.from, OpenEnded, true) + " <- " + expr(*pair.to));
                    Doc d = commaList(pairs);
                    if (!v.stmts.empty())
                        d += " | " + stmts(v.stmts, " <- ");
                    inSequence_ = saved;
                    return expr(*v.process, Application, true) + "[[" + d + "]]";
                },
                [&](const Expr::Replicated& v) {
                    // The operator text comes first, then the generators with `:`, then `@`. Event
                    // sets and links are read only for the operators that show them. An alphabet,
                    // if present, goes after the `@`, giving `|| x:S @ [A] P`.
                    Doc op;
                    switch (v.op) {
                    case ReplicatedOp::ExternalChoice: op = "[]"; break;
                    case ReplicatedOp::InternalChoice: op = "|~|"; break;
                    case ReplicatedOp::Interleave: op = "|||"; break;
                    case ReplicatedOp::GeneralisedParallel: op = "[| " + eventSet(v.events) + " |]"; break;
                    case ReplicatedOp::AlphabetisedParallel: op = "||"; break;
                    case ReplicatedOp::SequentialComposition: op = ";"; break;
                    case ReplicatedOp::LinkedParallel: op = links(v.links, v.linkStmts); break;
                    case ReplicatedOp::SynchronisingExternalChoice: op = "[+ " + eventSet(v.events) + " +]"; break;
                    }
                    bool saved = inSequence_;
                    inSequence_ = false;
                    Doc generators = stmts(v.stmts, ":");
                    inSequence_ = saved;
                    Doc head = op + " " + generators + " @";
                    if (v.alphabet)
                        head += " [" + eventSet(v.alphabet) + "]";
                    return (head + (Doc::line() + expr(*v.body, Body, trailing)).nest(2)).group();
                },
                [&](const Expr::PatternOnly& v) { return pattern(*v.pattern); },
            },
            e.form);
    }

    // ---------------------------------------------------------------------------------------------

    int typeLevel(const TypeExpr& type)
    {
        if (std::holds_alternative<TypeExpr::Dot>(type.form))
            return 1;
        if (std::holds_alternative<TypeExpr::Yield>(type.form))
            return 2;
        if (std::holds_alternative<TypeExpr::Function>(type.form))
            return 3;
        return 0;
    }

    // The default of 3 admits every type unbracketed. Dot, `=>` and `->` all associate to the
    // right: the left side allows one level less than the operator's own and the right side the
    // same level.
    Doc type(const TypeExpr& t, int maxLevel = 3)
    {
        int level = typeLevel(t);
        Doc d = std::visit(
            Overloaded{
                [](const TypeExpr::Named& v) { return prettyName(v.name); },
                [&](const TypeExpr::Set& v) { return "{" + type(*v.element) + "}"; },
                [&](const TypeExpr::Seq& v) { return "<" + type(*v.element) + ">"; },
                [&](const TypeExpr::Tuple& v) { return bracketList("(", types(v.elements), ")"); },
                [&](const TypeExpr::Map& v) { return "(| " + type(*v.key) + " => " + type(*v.value) + " |)"; },
                [&](const TypeExpr::Function& v) {
                    // A single argument is printed bare, with a function argument bracketed as in
                    // `(a -> b) -> c`. A single tuple argument keeps the outer argument brackets,
                    // giving `((a, b)) -> c`, because `(a, b) -> c` is how a function of two
                    // arguments prints.
                    Doc args = v.args.size() == 1 && !std::holds_alternative<TypeExpr::Tuple>(v.args[0]->form) ?
                                   type(*v.args[0], 2) :
                                   bracketList("(", types(v.args), ")");
                    return args + " -> " + type(*v.result, 3);
                },
                [&](const TypeExpr::Dot& v) { return type(*v.left, 0) + "." + type(*v.right, 1); },
                [&](const TypeExpr::Yield& v) { return type(*v.left, 1) + "=>" + type(*v.right, 2); },
            },
            t.form);
        return level > maxLevel ? "(" + d + ")" : d;
    }

    std::vector<Doc> types(const std::vector<TypeExprPtr>& items)
    {
        std::vector<Doc> docs;
        for (const TypeExprPtr& item : items)
            docs.push_back(type(*item));
        return docs;
    }

    // Puts the constraints before the type, in brackets even when there is just one, and omits the
    // whole prefix when there are none.
    Doc scheme(const TypeScheme& s)
    {
        Doc d;
        if (!s.constraints.empty()) {
            std::vector<Doc> constraints;
            for (const TypeConstraint& c : s.constraints)
                constraints.push_back(prettyName(c.typeClass) + " " + prettyName(c.variable));
            d = bracketList("(", constraints, ")") + " => ";
        }
        return d + type(*s.type);
    }

    // ---------------------------------------------------------------------------------------------

    Doc assertion(const Assertion& a)
    {
        // Processes are printed as followed by more text, even on the right of a refinement,
        // because options may be appended below. An open-ended process is therefore always
        // bracketed.
        Doc d = std::visit(Overloaded{
                               [&](const Assertion::Refinement& v) {
                                   return (expr(*v.spec, Body, true) + Doc::line() + "[" + modelName(v.model) + "= " +
                                           expr(*v.impl, Body, true))
                                       .group();
                               },
                               [&](const Assertion::PropertyCheck& v) {
                                   // The model goes inside the property's brackets and is left out
                                   // when it is None: `P :[deadlock free [F]]` or `P :[deadlock
                                   // free]`. Only the trace check adds a sequence after them, as
                                   // in `P :[has trace [T]]: <a, b>`.
                                   Doc d = expr(*v.process, Body, true) + " :[" + propertyName(v.property);
                                   if (v.model != Model::None)
                                       d += Doc(" [") + modelName(v.model) + "]";
                                   d += "]";
                                   if (v.property == Property::HasTrace)
                                       d += ": " + bracketList("<", sequenceItems(v.trace), ">");
                                   return d;
                               },
                               [&](const Assertion::Negation& v) { return "not " + assertion(*v.inner); },
                           },
                           a.form);
        // Options follow in stored order. A negated assertion prints its inner assertion in full
        // first, so the inner one's options come before its own.
        for (const AssertionOption& option : a.options) {
            if (option.kind == AssertionOption::Kind::TauPriority) {
                d += Doc(" :[tau priority]: ") + expr(*option.tauEvents, OpenEnded, true);
            } else {
                d += " :[partial order reduce";
                if (option.mode)
                    d += " [" + *option.mode + "]";
                d += "]";
            }
        }
        return d;
    }

    // Fields allow at most Add, one level tighter than dot, so a field that is itself a dotted
    // pair stays distinct from two fields: `A.(b.c)` against `A.b.c`. Channel fields below follow
    // the same rule.
    Doc constructor(const Constructor& c)
    {
        Doc d = prettyName(c.name);
        for (const ExprPtr& field : c.fields)
            d += "." + expr(*field, Add, true);
        return d;
    }

    Doc names(const std::vector<Name>& items)
    {
        std::vector<Doc> docs;
        for (const Name& name : items)
            docs.push_back(prettyName(name));
        return join(docs, ", ");
    }

    // Shared by function clauses and pattern bindings. Nothing follows the body, so an open-ended
    // form stands there without brackets.
    Doc definition(const Doc& lhs, const Expr& body)
    {
        return (lhs + " =" + (Doc::line() + expr(body)).nest(4)).group();
    }

    Doc decl(const Decl& d)
    {
        return std::visit(
            Overloaded{
                [&](const Decl::Function& v) {
                    // Each clause repeats the function's name on a line of its own. A clause with
                    // no argument groups prints as a plain constant, `f = ...`, and one with two
                    // groups as `f(x)(y) = ...`.
                    std::vector<Doc> clauses;
                    for (const FunctionClause& clause : v.clauses) {
                        Doc lhs = prettyName(v.name);
                        for (const auto& group : clause.argumentGroups)
                            lhs += bracketList("(", patterns(group), ")");
                        clauses.push_back(definition(lhs, *clause.body));
                    }
                    return join(clauses, Doc::hardLine());
                },
                [&](const Decl::PatternBinding& v) { return definition(pattern(*v.pattern, Or), *v.body); },
                [&](const Decl::TypeAnnotation& v) { return names(v.names) + " :: " + scheme(v.type); },
                [&](const Decl::Channel& v) {
                    Doc d = "channel " + names(v.names);
                    if (!v.fields.empty()) {
                        std::vector<Doc> fields;
                        for (const ExprPtr& field : v.fields)
                            fields.push_back(expr(*field, Add, true));
                        d += " : " + join(fields, ".");
                    }
                    return d;
                },
                [&](const Decl::DataType& v) { return dataType("datatype ", v.name, v.constructors); },
                [&](const Decl::SubType& v) { return dataType("subtype ", v.name, v.constructors); },
                [&](const Decl::NameType& v) { return "nametype " + prettyName(v.name) + " = " + expr(*v.value); },
                [&](const Decl::Transparent& v) { return "transparent " + names(v.names); },
                [&](const Decl::External& v) { return "external " + names(v.names); },
                [&](const Decl::Module& v) {
                    Doc d = "module " + prettyName(v.name);
                    // The flag, not the parameter list, decides whether brackets appear, so a
                    // module marked as parameterised but with no parameters keeps an empty pair.
                    // In the same way `exports` is printed for an empty export section if
                    // hasExports is set.
                    if (v.parameterised)
                        d += bracketList("(", patterns(v.parameters, Or), ")");
                    if (!v.privateDecls.empty())
                        d += (Doc::hardLine() + declList(v.privateDecls)).nest(4);
                    if (v.hasExports) {
                        d += Doc::hardLine() + "exports";
                        if (!v.exportedDecls.empty())
                            d += (Doc::hardLine() + declList(v.exportedDecls)).nest(4);
                    }
                    return d + Doc::hardLine() + "endmodule";
                },
                [&](const Decl::Instance& v) {
                    Doc d = "instance " + prettyName(v.name) + " = " + prettyName(v.module);
                    if (!v.args.empty())
                        d += bracketList("(", inner(v.args), ")");
                    return d;
                },
                [&](const Decl::Assert& v) { return "assert " + assertion(*v.assertion); },
                [&](const Decl::Print& v) { return "print " + expr(*v.expr); },
            },
            d.form);
    }

    // Serves both datatypes and subtypes, which differ only in the keyword. The bar leads each
    // constructor after the first, so it starts the new line when the list is broken.
    Doc dataType(const char* keyword, const Name& name, const std::vector<Constructor>& constructors)
    {
        std::vector<Doc> docs;
        for (const Constructor& c : constructors)
            docs.push_back(constructor(c));
        return (keyword + prettyName(name) + " =" + (Doc::line() + join(docs, Doc::line() + "| ")).nest(4)).group();
    }

    Doc declList(const std::vector<DeclPtr>& decls)
    {
        std::vector<Doc> docs;
        docs.reserve(decls.size());
        for (const DeclPtr& d : decls)
            docs.push_back(decl(*d));
        return join(docs, Doc::hardLine());
    }

private:
    // Held by reference, so the options must outlive the printer. The functions below use a
    // printer only within the call that received the options.
    const PrintOptions& options_;
    // True while printing directly between `<` and `>` with no other bracket in between. Only
    // expr() reads it.
    bool inSequence_ = false;
};

} // namespace

// Escaping applies only to characters that take one byte in UTF-8, that is, ASCII; longer
// encodings are copied whole, since none of their bytes can be a quote, a backslash or a control
// character handled above.
std::string quoteChar(char32_t c)
{
    std::string out = "'";
    std::string utf8;
    appendUtf8(utf8, c);
    if (utf8.size() == 1)
        appendEscaped(out, utf8[0], '\'');
    else
        out += utf8;
    return out + "'";
}

// Going byte by byte is sound for UTF-8 because every byte of a multi-byte character is 0x80 or
// more and so never matches an escaped one. The text a"b comes out as "a\"b".
std::string quoteString(const std::string& utf8)
{
    std::string out = "\"";
    for (char c : utf8)
        appendEscaped(out, c, '"');
    return out + "\"";
}

// The short name as written in a refinement between `[` and `=`. None gives an empty string, and
// the property check tests for it beforehand to avoid printing empty brackets.
const char* modelName(Model model)
{
    switch (model) {
    case Model::Traces: return "T";
    case Model::Failures: return "F";
    case Model::FailuresDivergences: return "FD";
    case Model::Refusals: return "R";
    case Model::RefusalsDivergences: return "RD";
    case Model::Revivals: return "V";
    case Model::RevivalsDivergences: return "VD";
    case Model::None: break;
    }
    return "";
}

// The text that stands inside `:[ ]`. Note that LivelockFree is spelled `divergence free`.
const char* propertyName(Property property)
{
    switch (property) {
    case Property::DeadlockFree: return "deadlock free";
    case Property::Deterministic: return "deterministic";
    case Property::LivelockFree: return "divergence free";
    case Property::HasTrace: return "has trace";
    }
    return "";
}

Doc prettyName(const Name& name)
{
    return Doc(name.qualifiedText());
}
Doc prettyExpr(const Expr& expr, const PrintOptions& options)
{
    return Printer(options).expr(expr);
}
Doc prettyPattern(const Pattern& pattern, const PrintOptions& options)
{
    return Printer(options).pattern(pattern);
}
Doc prettyType(const TypeScheme& type, const PrintOptions& options)
{
    return Printer(options).scheme(type);
}
Doc prettyAssertion(const Assertion& assertion, const PrintOptions& options)
{
    return Printer(options).assertion(assertion);
}
Doc prettyDecl(const Decl& decl, const PrintOptions& options)
{
    return Printer(options).decl(decl);
}
// Puts each declaration on a line of its own, with no blank lines between and none after the last.
Doc prettyDecls(const std::vector<DeclPtr>& decls, const PrintOptions& options)
{
    return Printer(options).declList(decls);
}

std::string printExpr(const Expr& expr, const PrintOptions& options)
{
    return prettyExpr(expr, options).render();
}
std::string printPattern(const Pattern& pattern, const PrintOptions& options)
{
    return prettyPattern(pattern, options).render();
}
std::string printAssertion(const Assertion& assertion, const PrintOptions& options)
{
    return prettyAssertion(assertion, options).render();
}
std::string printDecls(const std::vector<DeclPtr>& decls, const PrintOptions& options)
{
    return prettyDecls(decls, options).render();
}

// Appends the UTF-8 encoding of a code point, which must be a valid one, as the range is not
// checked. The first byte carries the length mark and the top bits; each later byte is 0x80 plus
// six more bits.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Two bytes for U+0080 to U+07FF: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes up to U+FFFF: 0x20AC gives 0xE2, 0x82, 0xAC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Four bytes for everything above: 0x1F600 gives 0xF0, 0x9F, 0x98, 0x80.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace ScriptFront
