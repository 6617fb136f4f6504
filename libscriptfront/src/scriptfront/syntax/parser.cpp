/*
 * Builds syntax trees from CSPM text by recursive descent, with precedence climbing for infix
 * operators. A loader finds and reads files, interns their decoded text and runs one parser per
 * file; an `include` calls back into the loader, which runs a nested parser and returns its
 * declarations to be spliced in. Patterns are read with the expression grammar and converted
 * afterwards. Syntax failures are thrown inside a parser, caught at declaration level and
 * collected, and the entry points at the end throw the collected list as one error. Those entry
 * points run the work on a large stack, since the recursion can go deep.
 */
#include "scriptfront/syntax/parser.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <new>
#include <sstream>
#include <utility>

#include "scriptfront/syntax/large_stack.h"
#include "scriptfront/syntax/lexer.h"
#include "scriptfront/syntax/node_arena.h"
#include "scriptfront/syntax/precedence.h"

namespace ScriptFront {

// Called by Loader::read once a file has been read whole from disk. Files served from memory and
// failed reads do not reach it, and null means no hook.
void (*scriptFileReadHook)(const std::string& name) = nullptr;

namespace {

using namespace Precedence;

// Thrown by the fail functions and caught by Parser::recording, which turns it into an entry of
// the error list. It does not leave this file as an exception of its own.
struct ParseFailure {
    ErrorMessage message;
    bool silent = false; // a consequence of a lexical error already reported
};

enum class Assoc { Left, Right, None };

// The binary (infix) reading of a token: its level and associativity.
bool binaryInfo(Tok kind, int& level, Assoc& assoc)
{
    assoc = Assoc::Left;
    switch (kind) {
    case Tok::Caret: level = Concat; return true;
    case Tok::Times:
    case Tok::Slash:
    case Tok::Percent: level = Multiply; return true;
    case Tok::Plus:
    case Tok::Minus: level = Add; return true;
    // Right-associative, so `a.b.c` is `a.(b.c)`; splitDots relies on this shape when it takes the
    // fields apart.
    case Tok::Dot:
        level = Dot;
        assoc = Assoc::Right;
        return true;
    case Tok::EqEq:
    case Tok::NotEq:
    case Tok::Less:
    case Tok::Greater:
    case Tok::LessEq:
    case Tok::GreaterEq:
        level = Compare;
        assoc = Assoc::None;
        return true;
    case Tok::KwAnd: level = And; return true;
    case Tok::KwOr:
    case Tok::AtAt: level = Or; return true;
    // `?`, `!` and `$` are not infix operators in the tree. They are listed so that parseExpr's
    // loop stops at them with the event as left operand and parseOperator can hand over to
    // parseFields.
    case Tok::Arrow:
    case Tok::Amp:
    case Tok::Question:
    case Tok::Bang:
    case Tok::Dollar:
        level = Prefix;
        assoc = Assoc::Right;
        return true;
    case Tok::Semi: level = Sequential; return true;
    case Tok::SlidingChoice: level = Sliding; return true;
    case Tok::Interrupt:
    case Tok::LSyncInt: level = Interrupt; return true;
    case Tok::ExtChoice:
    case Tok::LSyncExt: level = ExternalChoice; return true;
    case Tok::IntChoice: level = InternalChoice; return true;
    case Tok::LPar:
    case Tok::LBracket: level = Parallel; return true;
    case Tok::Interleave: level = Interleave; return true;
    case Tok::Backslash:
    case Tok::Project: level = Hiding; return true;
    default: return false;
    }
}

bool isComparison(Tok kind)
{
    return kind == Tok::EqEq || kind == Tok::NotEq || kind == Tok::Less || kind == Tok::Greater ||
           kind == Tok::LessEq || kind == Tok::GreaterEq;
}

// Used with canEndExpr for the line-break rule, and for finding where to resume after an error.
// `(`, `<` and `{` are here because a definition may start with a tuple, sequence or set pattern.
bool canStartDecl(Tok kind)
{
    switch (kind) {
    case Tok::Ident:
    case Tok::LParen:
    case Tok::Less:
    case Tok::LBrace:
    case Tok::Underscore:
    case Tok::KwAssert:
    case Tok::KwChannel:
    case Tok::KwDatatype:
    case Tok::KwSubtype:
    case Tok::KwNametype:
    case Tok::KwModule:
    case Tok::KwExports:
    case Tok::KwEndmodule:
    case Tok::KwInstance:
    case Tok::KwTransparent:
    case Tok::KwExternal:
    case Tok::KwInclude:
    case Tok::KwPrint:
    case Tok::EndOfFile: return true;
    default: return false;
    }
}

// The kinds that can be the last token of a declaration. `endmodule` is among them since it closes
// a module declaration, and `>` since it closes a sequence.
bool canEndExpr(Tok kind)
{
    switch (kind) {
    case Tok::Ident:
    case Tok::Int:
    case Tok::Char:
    case Tok::String:
    case Tok::Underscore:
    case Tok::KwTrue:
    case Tok::KwFalse:
    case Tok::RParen:
    case Tok::RBracket:
    case Tok::RBrace:
    case Tok::Greater:
    case Tok::RMap:
    case Tok::REventSet:
    case Tok::KwEndmodule: return true;
    default: return false;
    }
}

// Asked about the token after a `>` inside a sequence. `-` and `<` are absent although they can
// start an expression, so a `>` before either of them closes the sequence instead of comparing.
bool canStartOperand(Tok kind)
{
    switch (kind) {
    case Tok::Ident:
    case Tok::Int:
    case Tok::Char:
    case Tok::String:
    case Tok::Underscore:
    case Tok::KwTrue:
    case Tok::KwFalse:
    case Tok::LParen:
    case Tok::LBrace:
    case Tok::LEventSet:
    case Tok::LMap:
    case Tok::Hash:
    case Tok::KwNot:
    case Tok::KwIf:
    case Tok::KwLet:
    case Tok::Backslash: return true;
    default: return false;
    }
}

// Works on the text alone, without looking at the disk or resolving links: `lib/../a.csp` becomes
// `a.csp`. Include cycles and repeated includes are found by comparing names as strings, so one
// file must not appear under two spellings.
std::string normalizePath(const std::string& path)
{
    if (path.empty())
        return path;
    std::string normal = std::filesystem::path(path).lexically_normal().generic_string();
    return normal.empty() ? path : normal;
}

// Keeps the slash, so that a file name can be appended directly: `lib/a.csp` gives `lib/`, and a
// name without a slash gives an empty string.
std::string directoryOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

class Loader;

// A script (or an included file) larger than this is refused rather than read.
constexpr size_t maxScriptBytes = size_t(256) << 20;

// Worded to follow the file's name in the loader's messages, as are the other problems that read()
// reports.
std::string tooLarge()
{
    return "is larger than " + std::to_string(maxScriptBytes >> 20) + " MB";
}

class Parser {
public:
    // The member order matters: tokens_ is initialised by running the lexer, which writes to
    // lexErrors_, so lexErrors_ has to be declared, and thus constructed, before it. The scratch
    // arena made here is owned by the allocator inside tokens_, while `arena` goes into the nodes
    // and outlives the parser.
    Parser(const SourceFile* file, std::vector<ErrorMessage>& errors, Loader* loader, std::shared_ptr<NodeArena> arena)
        : file_(file), errors_(errors), loader_(loader), allocator_(std::move(arena)),
          tokens_(lex(*file, lexErrors_, std::make_shared<NodeArena>()))
    {}

    std::vector<DeclPtr> parseScript()
    {
        // With recovery on, broken declarations are recorded and skipped, so this returns what
        // could be read. The caller must look at the error list before using it.
        auto decls = parseDeclList({}, true);
        finish();
        return decls;
    }

    ExprPtr parseWholeExpression()
    {
        ExprPtr expr = parseExpr(OpenEnded);
        if (kind() != Tok::EndOfFile)
            failUnexpected("an operator or the end of the expression");
        return expr;
    }

    InteractiveStmt parseInteractive()
    {
        // Assertions are taken first because looksLikeDecls does not know them. The test for
        // module access has to come before looksLikeDecls, which would take `M::f(1)` for a type
        // annotation by its name and `::`.
        if (kind() == Tok::KwAssert) {
            advance();
            AssertionPtr assertion = parseAssertion();
            if (kind() != Tok::EndOfFile)
                failUnexpected("an assertion option or the end of the statement");
            return {assertion};
        }
        if (!startsWithModuleAccess() && looksLikeDecls())
            return {parseDeclList({}, true)};
        return {parseWholeExpression()};
    }

    // `M::x` written without spaces, as module members are: an expression such as `M::f(1)` or
    // `M::x + 1`, not the type annotation `x :: T` that it would otherwise read as.
    bool startsWithModuleAccess() const
    {
        if (kind(0) != Tok::Ident || kind(1) != Tok::ColonColon || kind(2) != Tok::Ident)
            return false;
        const Token& name = tokens_[pos_];
        const Token& colons = tokens_[pos_ + 1];
        const Token& member = tokens_[pos_ + 2];
        // Compares byte offsets: in `M::x` the name ends at 1 where the colons begin, and these
        // end at 3 where `x` begins. In `x :: T` the name ends at 1 but the colons begin at 2, so
        // it is not a module access.
        return name.offset + name.length == colons.offset && colons.offset + colons.length == member.offset;
    }

    // Runs `body`, turning a thrown failure into a recorded error.
    template <class F>
    bool recording(F&& body)
    {
        // Lexical errors up to the failure's position are moved over first, so the list stays in
        // source order. A silent failure adds nothing here, because the lexer's own message for
        // that token is still waiting in lexErrors_ and comes out with a later flush.
        try {
            body();
            return true;
        } catch (ParseFailure& failure) {
            if (!failure.silent) {
                flushLexErrorsBefore(failure.message.span);
                errors_.push_back(std::move(failure.message));
            }
            return false;
        }
    }

    // Reports the lexical errors not reported yet (they go in source order among the syntax errors).
    void finish() { flushLexErrorsBefore(std::nullopt); }

private:
    // Nodes come from the load's arena (these hide the heap-allocating helpers of ast.h).
    template <class Node, class F>
    std::shared_ptr<Node> make(const SourceSpan& span, F&& form)
    {
        // allocate_shared keeps a copy of the allocator beside each node, and that copy shares
        // ownership of the arena. The arena's blocks therefore live until the last node is
        // released, even after the loader and the parser are gone.
        return std::allocate_shared<Node>(allocator_, Node{span, std::forward<F>(form)});
    }
    template <class F>
    ExprPtr makeExpr(const SourceSpan& span, F&& form)
    {
        return make<Expr>(span, std::forward<F>(form));
    }
    template <class F>
    PatternPtr makePattern(const SourceSpan& span, F&& form)
    {
        return make<Pattern>(span, std::forward<F>(form));
    }
    template <class F>
    DeclPtr makeDecl(const SourceSpan& span, F&& form)
    {
        return make<Decl>(span, std::forward<F>(form));
    }
    template <class F>
    TypeExprPtr makeTypeExpr(const SourceSpan& span, F&& form)
    {
        return make<TypeExpr>(span, std::forward<F>(form));
    }

    // ---------------------------------------------------------------------------------------------
    // Tokens

    const Token& peek(size_t ahead = 0) const { return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)]; }
    // Looking ahead beyond the list gives the final EndOfFile token, because peek clamps the
    // index. Lookahead such as kind(i + 2) needs no check of its own.
    Tok kind(size_t ahead = 0) const { return peek(ahead).kind; }
    // Stays on the EndOfFile token once it is reached, so tokens_[pos_] remains valid however
    // often this is called. The returned reference is to the token that was current before the
    // step.
    const Token& advance()
    {
        const Token& token = tokens_[pos_];
        if (pos_ + 1 < tokens_.size())
            ++pos_;
        return token;
    }
    bool accept(Tok k)
    {
        if (kind() != k)
            return false;
        advance();
        return true;
    }
    std::string_view textOf(const Token& token) const
    {
        return std::string_view(file_->text()).substr(token.offset, token.length);
    }
    // One line number serves for both ends, since no token crosses a line break.
    SourceSpan spanOf(const Token& token) const
    {
        return SourceSpan{file_, token.line, token.column, token.line, token.endColumn};
    }
    // From token `start` to the last token consumed.
    SourceSpan spanFrom(size_t start) const
    {
        // If nothing has been consumed since `start`, the span covers the token at `start` itself
        // instead of running backwards.
        size_t last = pos_ > start ? pos_ - 1 : start;
        return spanOf(tokens_[start]).to(spanOf(tokens_[last]));
    }
    std::string describe(const Token& token) const
    {
        if (token.kind == Tok::EndOfFile)
            return "end of file";
        std::string text(textOf(token));
        // Keeps long tokens, such as strings, from flooding a message: more than 40 bytes are cut
        // to 37 and three dots.
        if (text.size() > 40)
            text = text.substr(0, 37) + "...";
        return "`" + text + "`";
    }

    [[noreturn]] void fail(const SourceSpan& span, std::string text)
    {
        throw ParseFailure{ErrorMessage{span, std::move(text)}};
    }
    [[noreturn]] void failUnexpected(const std::string& expected)
    {
        failAt(peek(), spanOf(peek()), "unexpected " + describe(peek()) + ": expected " + expected);
    }
    // A failure found at `token`: silent when the token is one the lexer could not read.
    [[noreturn]] void failAt(const Token& token, const SourceSpan& span, std::string text)
    {
        throw ParseFailure{ErrorMessage{span, std::move(text)}, token.kind == Tok::Error};
    }
    void flushLexErrorsBefore(const std::optional<SourceSpan>& span)
    {
        size_t keep = 0;
        for (ErrorMessage& message : lexErrors_) {
            bool before = !span || !message.span ||
                          std::make_pair(message.span->startLine, message.span->startColumn) <=
                              std::make_pair(span->startLine, span->startColumn);
            if (before)
                errors_.push_back(std::move(message));
            else if (&lexErrors_[keep++] != &message)
                lexErrors_[keep - 1] = std::move(message); // never onto itself
        }
        lexErrors_.resize(keep);
    }
    const Token& expect(Tok k, const std::string& expected)
    {
        if (kind() != k)
            failUnexpected(expected);
        return advance();
    }
    // Closes a bracket opened by `open`, or reports the bracket that is never closed.
    void expectClose(Tok close, const Token& open, const char* closeText)
    {
        if (accept(close))
            return;
        // The message points at the opening bracket, which is where the user has to look, and
        // names the token found with its position. Whether the failure is silent still depends on
        // the token found, so an unreadable character is not reported twice.
        const Token& found = peek();
        failAt(found, spanOf(open),
               "unclosed " + describe(open) + ": expected `" + closeText + "` but found " + describe(found) + " at " +
                   std::to_string(found.line) + ":" + std::to_string(found.column));
    }

    // The line-break rule: a line break ends the declaration being parsed where the previous token can end
    // an expression, the next can start a declaration, and no bracket opened since the declaration list began.
    bool atBoundary() const
    {
        const Token& next = peek();
        // The depth comparison makes line breaks free inside brackets. A `let` inside brackets
        // starts its own list at the deeper level, so the rule holds again among its declarations.
        // The test of pos_ protects the look at the previous token in the return below.
        if (!next.newlineBefore || depth_ != layoutDepth_ || pos_ == 0)
            return false;
        return canEndExpr(tokens_[pos_ - 1].kind) && canStartDecl(next.kind);
    }

    // Counts one open bracket for as long as it lives. The destructor also runs when a failure is
    // thrown, so after recovery depth_ and seqDepth_ are back to what they were at the start of
    // the declaration list. seqDepth_ is only saved and restored here; the sequence case of
    // parsePrimary sets it.
    struct BracketScope {
        explicit BracketScope(Parser& parser) : parser(parser), savedSeq(parser.seqDepth_) { ++parser.depth_; }
        ~BracketScope()
        {
            --parser.depth_;
            parser.seqDepth_ = savedSeq;
        }
        Parser& parser;
        int savedSeq;
    };
    // Says whether `_` and `@@` may appear in what is parsed while it lives. The innermost scope
    // decides: a set expression nested in a pattern position can switch them off, and the outer
    // setting returns afterwards.
    struct PatternScope {
        PatternScope(Parser& parser, bool allow) : parser(parser), saved(parser.allowPatterns_)
        {
            parser.allowPatterns_ = allow;
        }
        ~PatternScope() { parser.allowPatterns_ = saved; }
        Parser& parser;
        bool saved;
    };

    // ---------------------------------------------------------------------------------------------
    // Expressions

    struct NestingScope {
        explicit NestingScope(Parser& parser) : parser(parser)
        {
            // The count is taken back before failing because a constructor that throws gets no
            // destructor call. Without that, each refused expression would leave one level behind
            // for the declarations parsed after recovery.
            if (++parser.nesting_ > maxExpressionNesting) {
                --parser.nesting_;
                parser.fail(parser.spanOf(parser.peek()), "expression nested too deeply (more than " +
                                                              std::to_string(maxExpressionNesting) + " levels)");
            }
        }
        ~NestingScope()
        {
            if (!released)
                --parser.nesting_;
        }
        // Keeps the level entered after the scope ends (the caller gives it back).
        void release() { released = true; }
        Parser& parser;
        bool released = false;
    };

    // The levels of a chain (1 + 1 + ..., f(x)(y)..., P[[a <- b]][[b <- c]]...), each of which nests the
    // tree one level deeper for the later stages: entered one by one, given back together.
    struct ChainScope {
        // Starts without levels of its own. The destructor gives back as many as enter() took,
        // also when a failure unwinds through the chain.
        explicit ChainScope(Parser& parser) : parser(parser) {}
        ~ChainScope() { parser.nesting_ -= levels; }
        void enter()
        {
            // The temporary scope checks the limit and raises the count, and release() stops its
            // destructor from lowering it again. If the limit is hit it throws before `levels` is
            // raised, so the two counts stay in step.
            NestingScope(parser).release();
            ++levels;
        }
        Parser& parser;
        int levels = 0;
    };

    // Precedence climbing: a smaller level binds tighter, and operators above maxLevel are left to
    // the caller. For `a - b - c` the right operand is read one level below Add, stops at the
    // second `-`, and the loop builds `(a - b) - c`. For `a -> b -> P` the right operand is read
    // at the same level and takes the rest, giving `a -> (b -> P)`.
    ExprPtr parseExpr(int maxLevel)
    {
        NestingScope nesting(*this);
        size_t start = pos_;
        ExprPtr lhs = parseUnary();
        ChainScope chain(*this);
        while (true) {
            // Tested before the operator, because a token such as `<` can continue an expression
            // or start the next declaration. After `x = y`, a new line `<a> = s` is a definition
            // and not a comparison.
            if (atBoundary())
                break;
            Tok k = kind();
            int level;
            Assoc assoc;
            if (!binaryInfo(k, level, assoc) || level > maxLevel)
                break;
            // Directly inside a sequence bracket `>` is ambiguous. In `<a > b>` the first one is
            // followed by an operand and compares, while the second is not and closes. In `<(a >
            // b)>` depth_ is larger than seqDepth_, so no test is needed and it compares.
            if (k == Tok::Greater && depth_ == seqDepth_ && !greaterIsComparison())
                break;
            if (k == Tok::AtAt && !allowPatterns_)
                fail(spanOf(peek()), "`@@` can only be used in a pattern");
            if (assoc != Assoc::Right) // a right operand nests by recursion, counted already
                chain.enter();
            lhs = parseOperator(std::move(lhs), start, k, level, assoc);
        }
        return lhs;
    }

    // Inside a sequence, `>` closes it unless an operand follows on the same declaration.
    bool greaterIsComparison() const
    {
        const Token& next = peek(1);
        // Applies where closing this sequence would bring the depth back to that of the
        // declaration list. In `s = <a, b>` followed by a line `f(x) = s`, the name `f` could be
        // an operand of `>`, but being on a new line where a declaration may start, it leaves the
        // `>` as the closing bracket.
        return canStartOperand(next.kind) &&
               !(next.newlineBefore && canStartDecl(next.kind) && depth_ - 1 == layoutDepth_);
    }

    // The caller has consumed the opening bracket and consumes the closing one. The scope in
    // between lets the event set run over several lines and makes a `>` in it an ordinary
    // comparison.
    ExprPtr parseEventSetOperand()
    {
        BracketScope scope(*this);
        PatternScope patterns(*this, false);
        return parseExpr(OpenEnded);
    }

    ExprPtr parseOperator(ExprPtr lhs, size_t start, Tok k, int level, Assoc assoc)
    {
        switch (k) {
        case Tok::Question:
        case Tok::Bang:
        case Tok::Dollar: return parseFields(std::move(lhs), start);
        case Tok::Arrow: {
            advance();
            // Reading the body at the operator's own level makes prefixing right-associative. The
            // empty field list marks a plain event without `?`, `!` or `$`.
            ExprPtr body = parseExpr(Prefix);
            return makeExpr(spanFrom(start), Expr::Prefix{std::move(lhs), {}, std::move(body)});
        }
        case Tok::Amp: {
            advance();
            ExprPtr body = parseExpr(Prefix);
            return makeExpr(spanFrom(start), Expr::Guard{std::move(lhs), std::move(body)});
        }
        case Tok::LPar: {
            const Token& open = advance();
            ExprPtr events = parseEventSetOperand();
            ProcessOp op;
            if (accept(Tok::RPar))
                op = ProcessOp::GeneralisedParallel;
            else if (accept(Tok::RException))
                op = ProcessOp::Exception;
            else {
                // Reached when neither closing token is there, so this call throws in each case
                // and the assignment after it just completes the branch. The backticks inside the
                // text join those that expectClose adds, giving two quoted alternatives.
                expectClose(Tok::RPar, open, "|]` or `|>");
                op = ProcessOp::GeneralisedParallel;
            }
            // One level lower than the operator itself, so `P [|A|] Q [|B|] R` groups as `(P [|A|]
            // Q) [|B|] R`.
            ExprPtr rhs = parseExpr(Parallel - 1);
            return makeExpr(spanFrom(start),
                            Expr::ProcessBinary{op, std::move(lhs), std::move(events), std::move(rhs)});
        }
        case Tok::LBracket: {
            const Token& open = advance();
            // `P [A || B] Q` and `P [a <-> b] Q` both continue with an expression here. It is
            // parsed first, and the token after it decides between the two forms.
            ExprPtr first = parseEventSetOperand();
            if (accept(Tok::BarBar)) {
                ExprPtr second = parseEventSetOperand();
                expectClose(Tok::RBracket, open, "]");
                ExprPtr rhs = parseExpr(Parallel - 1);
                return makeExpr(spanFrom(start), Expr::AlphabetisedParallel{std::move(lhs), std::move(first),
                                                                            std::move(second), std::move(rhs)});
            }
            if (kind() != Tok::LinkArrow)
                failUnexpected("`||` of an alphabetised parallel or `<->` of a linked parallel");
            Expr::LinkedParallel linked;
            linked.left = std::move(lhs);
            // Takes over the first expression and also consumes the closing `]`, so only the right
            // process is left to read.
            parseLinks(std::move(first), open, linked.links, linked.stmts);
            linked.right = parseExpr(Parallel - 1);
            return makeExpr(spanFrom(start), std::move(linked));
        }
        case Tok::LSyncExt:
        case Tok::LSyncInt: {
            const Token& open = advance();
            ExprPtr events = parseEventSetOperand();
            bool external = k == Tok::LSyncExt;
            // Each form has its own closing token, `[+ A +]` or `/+ A +\`, and the right operand
            // below is read one level under the operator, which makes both left-associative.
            expectClose(external ? Tok::RSyncExt : Tok::RSyncInt, open, external ? "+]" : "+\\");
            ExprPtr rhs = parseExpr(level - 1);
            ProcessOp op = external ? ProcessOp::SynchronisingExternalChoice : ProcessOp::SynchronisingInterrupt;
            return makeExpr(spanFrom(start),
                            Expr::ProcessBinary{op, std::move(lhs), std::move(events), std::move(rhs)});
        }
        case Tok::Backslash:
        case Tok::Project: {
            advance();
            // The event set ends before the next process operator: P \ A [] Q is (P \ A) [] Q.
            ExprPtr events = parseExpr(Or);
            if (k == Tok::Backslash)
                return makeExpr(spanFrom(start), Expr::Hiding{std::move(lhs), std::move(events)});
            return makeExpr(spanFrom(start), Expr::Projection{std::move(lhs), std::move(events)});
        }
        case Tok::AtAt: {
            advance();
            ExprPtr rhs = parseExpr(Or - 1);
            PatternPtr left = toPattern(lhs);
            PatternPtr right = toPattern(rhs);
            // Both sides were converted just above, which gave back any pattern-only forms in
            // them; the new node counts as one. For `_ @@ x` the counter goes up to 1 for the
            // wildcard, down to 0 on conversion and up to 1 again here.
            ++pendingPatternOnly_;
            lastPatternOnly_ = spanFrom(start);
            return makeExpr(spanFrom(start), Expr::PatternOnly{makePattern(
                                                 spanFrom(start), Pattern::Both{std::move(left), std::move(right)})});
        }
        default: break;
        }
        const Token& opToken = advance();
        // Dot is the right-associative operator that gets this far, since the prefix forms
        // returned earlier.
        ExprPtr rhs = parseExpr(assoc == Assoc::Right ? level : level - 1);
        // A comparison's right operand stops at the next comparison, so finding one here means `a
        // < b < c`. The exception is a `>` that closes the sequence around the comparison, as in
        // `<a < b>`.
        if (assoc == Assoc::None && isComparison(kind()) &&
            !(kind() == Tok::Greater && depth_ == seqDepth_ && !greaterIsComparison()))
            fail(spanOf(peek()), "comparison operators cannot be chained: add brackets around " + describe(opToken) +
                                     " or " + describe(peek()));
        SourceSpan span = spanFrom(start);
        // Levels from Sequential upwards are the process operators. Those with an event set have
        // been dealt with above, so the set is null for the ones built here.
        if (level >= Sequential) {
            ProcessOp op = k == Tok::Semi          ? ProcessOp::SequentialComposition :
                           k == Tok::SlidingChoice ? ProcessOp::SlidingChoice :
                           k == Tok::Interrupt     ? ProcessOp::Interrupt :
                           k == Tok::ExtChoice     ? ProcessOp::ExternalChoice :
                           k == Tok::IntChoice     ? ProcessOp::InternalChoice :
                                                     ProcessOp::Interleave;
            return makeExpr(span, Expr::ProcessBinary{op, std::move(lhs), nullptr, std::move(rhs)});
        }
        BinaryOp op;
        switch (k) {
        case Tok::Caret: op = BinaryOp::Concat; break;
        case Tok::Times: op = BinaryOp::Times; break;
        case Tok::Slash: op = BinaryOp::Divide; break;
        case Tok::Percent: op = BinaryOp::Modulo; break;
        case Tok::Plus: op = BinaryOp::Plus; break;
        case Tok::Minus: op = BinaryOp::Minus; break;
        case Tok::Dot: op = BinaryOp::Dot; break;
        case Tok::EqEq: op = BinaryOp::Equal; break;
        case Tok::NotEq: op = BinaryOp::NotEqual; break;
        case Tok::Less: op = BinaryOp::Less; break;
        case Tok::Greater: op = BinaryOp::Greater; break;
        case Tok::LessEq: op = BinaryOp::LessEqual; break;
        case Tok::GreaterEq: op = BinaryOp::GreaterEqual; break;
        case Tok::KwAnd: op = BinaryOp::And; break;
        // Among the tokens that reach this switch, only `or` has no case of its own.
        default: op = BinaryOp::Or; break;
        }
        return makeExpr(span, Expr::Binary{op, std::move(lhs), std::move(rhs)});
    }

    // c?x:S!e$y -> P, after the event `event`.
    ExprPtr parseFields(ExprPtr event, size_t start)
    {
        std::vector<PrefixField> fields;
        // Collects fields until something else follows. `c?x:S!e -> P` gives an input field with
        // pattern `x` and restriction `S`, then an output field with value `e`.
        while (kind() == Tok::Question || kind() == Tok::Bang || kind() == Tok::Dollar) {
            size_t fieldStart = pos_;
            Tok k = advance().kind;
            PrefixField field;
            if (k == Tok::Bang) {
                field.kind = PrefixField::Kind::Output;
                PatternScope patterns(*this, false);
                // Reading at the level of the dot lets a value such as `a.b` belong to one field
                // and stops at the `!`, `?`, `$` or `->` after it, which are all on the Prefix
                // level.
                field.value = parseExpr(Dot);
            } else {
                field.kind = k == Tok::Question ? PrefixField::Kind::Input : PrefixField::Kind::NondeterministicInput;
                field.pattern = parsePattern(Dot);
                if (accept(Tok::Colon)) {
                    PatternScope patterns(*this, false);
                    field.restriction = parseExpr(Dot);
                }
            }
            field.span = spanFrom(fieldStart);
            fields.push_back(std::move(field));
        }
        expect(Tok::Arrow, "`->` after the communication fields, or another field `?x`, `!e` or `$x`");
        ExprPtr body = parseExpr(Prefix);
        return makeExpr(spanFrom(start), Expr::Prefix{std::move(event), std::move(fields), std::move(body)});
    }

    // [a <-> b, c <-> d | x <- S], from the first `a` on; consumes the closing bracket.
    void parseLinks(ExprPtr first, const Token& open, std::vector<ExprPair>& links, std::vector<Stmt>& stmts)
    {
        // The scope around the first expression ended with parseEventSetOperand, so a new one is
        // opened for the remaining links and generators.
        BracketScope scope(*this);
        PatternScope patterns(*this, false);
        ExprPtr from = std::move(first);
        while (true) {
            expect(Tok::LinkArrow, "`<->`");
            ExprPtr to = parseExpr(OpenEnded);
            links.push_back({std::move(from), std::move(to)});
            if (!accept(Tok::Comma))
                break;
            from = parseExpr(OpenEnded);
        }
        if (accept(Tok::Bar))
            stmts = parseStmts(Tok::LeftArrow);
        expectClose(Tok::RBracket, open, "]");
    }

    ExprPtr parseUnary()
    {
        size_t start = pos_;
        switch (kind()) {
        case Tok::Minus: {
            advance();
            // The result stays a negation node even for a literal; toPattern folds `-1` into a
            // single integer when it is used as a pattern.
            ExprPtr operand = parseExpr(Concat);
            return makeExpr(spanFrom(start), Expr::Unary{UnaryOp::Negate, std::move(operand)});
        }
        case Tok::Hash: {
            advance();
            ExprPtr operand = parseExpr(Application);
            return makeExpr(spanFrom(start), Expr::Unary{UnaryOp::Length, std::move(operand)});
        }
        case Tok::KwNot: {
            advance();
            ExprPtr operand = parseExpr(Not);
            return makeExpr(spanFrom(start), Expr::Unary{UnaryOp::Not, std::move(operand)});
        }
        case Tok::KwIf: {
            advance();
            PatternScope patterns(*this, false);
            ExprPtr condition = parseExpr(OpenEnded);
            expect(Tok::KwThen, "`then`");
            ExprPtr thenBranch = parseExpr(OpenEnded);
            expect(Tok::KwElse, "`else`");
            // Open-ended, so the else branch reaches as far as it can: in `if c then P else Q []
            // R` the choice belongs to the else branch.
            ExprPtr elseBranch = parseExpr(OpenEnded);
            return makeExpr(spanFrom(start),
                            Expr::If{std::move(condition), std::move(thenBranch), std::move(elseBranch)});
        }
        case Tok::KwLet: {
            advance();
            PatternScope patterns(*this, false);
            // Called without recovery, so a broken declaration in the `let` throws through to the
            // declaration that contains it. The list's layout scope ends when it returns, and the
            // body after `within` follows the line-break rule of the surrounding list again.
            std::vector<DeclPtr> decls = parseDeclList({Tok::KwWithin}, false);
            expect(Tok::KwWithin, "`within` or a declaration");
            ExprPtr body = parseExpr(OpenEnded);
            return makeExpr(spanFrom(start), Expr::Let{std::move(decls), std::move(body)});
        }
        case Tok::Backslash: {
            advance();
            std::vector<PatternPtr> params;
            do
                params.push_back(parsePattern(Or));
            while (accept(Tok::Comma));
            expect(Tok::At, "`@` after the lambda's parameters");
            PatternScope patterns(*this, false);
            ExprPtr body = parseExpr(OpenEnded);
            return makeExpr(spanFrom(start), Expr::Lambda{std::move(params), std::move(body)});
        }
        // An infix process operator where an operand should start is the replicated form, as in
        // `[] x:S @ P(x)`.
        case Tok::ExtChoice:
        case Tok::IntChoice:
        case Tok::Interleave:
        case Tok::LPar:
        case Tok::BarBar:
        case Tok::Semi:
        case Tok::LBracket:
        case Tok::LSyncExt: return parseReplicated();
        default: break;
        }
        return parsePostfix(parsePrimary(), start);
    }

    ExprPtr parseReplicated()
    {
        size_t start = pos_;
        const Token& opToken = advance();
        Expr::Replicated replicated;
        // Holds for the events, links and body; parseStmts switches patterns on again for the part
        // of a generator before its colon.
        PatternScope patterns(*this, false);
        switch (opToken.kind) {
        case Tok::ExtChoice: replicated.op = ReplicatedOp::ExternalChoice; break;
        case Tok::IntChoice: replicated.op = ReplicatedOp::InternalChoice; break;
        case Tok::Interleave: replicated.op = ReplicatedOp::Interleave; break;
        case Tok::Semi: replicated.op = ReplicatedOp::SequentialComposition; break;
        case Tok::BarBar: replicated.op = ReplicatedOp::AlphabetisedParallel; break;
        case Tok::LPar:
            replicated.op = ReplicatedOp::GeneralisedParallel;
            replicated.events = parseEventSetOperand();
            expectClose(Tok::RPar, opToken, "|]");
            break;
        case Tok::LSyncExt:
            replicated.op = ReplicatedOp::SynchronisingExternalChoice;
            replicated.events = parseEventSetOperand();
            expectClose(Tok::RSyncExt, opToken, "+]");
            break;
        // The remaining case is `[`, a linked parallel. Like the infix form it reads the first
        // link's left side and leaves the rest, including the closing bracket, to parseLinks.
        default: {
            replicated.op = ReplicatedOp::LinkedParallel;
            ExprPtr first = parseEventSetOperand();
            parseLinks(std::move(first), opToken, replicated.links, replicated.linkStmts);
            break;
        }
        }
        replicated.stmts = parseStmts(Tok::Colon);
        expect(Tok::At, "`@` after the replicated operator's generators");
        // The alphabet stands between `@` and the body, as in `|| x:S @ [A(x)] P(x)`. It comes
        // after the generators so that it can use their variables.
        if (replicated.op == ReplicatedOp::AlphabetisedParallel) {
            const Token& open = expect(Tok::LBracket, "`[` and the alphabet of the replicated parallel");
            replicated.alphabet = parseEventSetOperand();
            expectClose(Tok::RBracket, open, "]");
        }
        replicated.body = parseExpr(OpenEnded);
        return makeExpr(spanFrom(start), std::move(replicated));
    }

    // Generators (`p <- e`, or `p : e` for replicated operators) and guards, separated by commas.
    std::vector<Stmt> parseStmts(Tok arrow)
    {
        std::vector<Stmt> stmts;
        do {
            size_t start = pos_;
            // Whether an item is a generator or a guard shows only after its first expression, so
            // that is read with patterns allowed and the counter remembered. With `_ <- S` the
            // wildcard raises the counter and toPattern lowers it again. If no arrow follows and
            // the counter has changed, a wildcard or `@@` is left in a guard, and the error points
            // at the latest one.
            int pendingBefore = pendingPatternOnly_;
            ExprPtr expr;
            {
                PatternScope patterns(*this, true);
                // Reading at the Or level keeps the process operators out, both here and in the
                // generator's source below.
                expr = parseExpr(Or);
            }
            // `x:S` is also a generator of a comprehension.
            if (accept(arrow) || (arrow == Tok::LeftArrow && accept(Tok::Colon))) {
                PatternPtr pattern = toPattern(expr);
                PatternScope patterns(*this, false);
                ExprPtr source = parseExpr(Or);
                stmts.push_back(Stmt{spanFrom(start), std::move(pattern), std::move(source)});
            } else {
                if (pendingPatternOnly_ != pendingBefore)
                    fail(lastPatternOnly_, "a pattern is not allowed here: expected `" +
                                               std::string(arrow == Tok::Colon ? ":" : "<-") + "` after a pattern");
                stmts.push_back(Stmt{spanFrom(start), nullptr, std::move(expr)});
            }
        } while (accept(Tok::Comma));
        return stmts;
    }

    ExprPtr parsePostfix(ExprPtr expr, size_t start)
    {
        // The first application or renaming of a chain counts with the expression it stands in (whose level
        // is entered already); each later one nests the tree one level further.
        ChainScope chain(*this);
        bool first = true;
        while (true) {
            // A `(` on a new line may start a tuple definition. With `x = f` followed by `(a, b) =
            // t`, the boundary test keeps the second line from being read as an argument list of
            // `f`.
            if (kind() == Tok::LParen && !atBoundary()) {
                if (!std::exchange(first, false))
                    chain.enter();
                const Token& open = advance();
                std::vector<ExprPtr> args;
                {
                    BracketScope scope(*this);
                    // An empty pair of brackets is allowed and gives an application with no
                    // arguments.
                    if (kind() != Tok::RParen)
                        args = parseList(OpenEnded);
                }
                expectClose(Tok::RParen, open, ")");
                expr = makeExpr(spanFrom(start), Expr::App{std::move(expr), std::move(args)});
            } else if (kind() == Tok::LRename) {
                if (!std::exchange(first, false))
                    chain.enter();
                const Token& open = advance();
                Expr::Rename rename;
                rename.process = std::move(expr);
                {
                    BracketScope scope(*this);
                    PatternScope patterns(*this, false);
                    do {
                        ExprPtr from = parseExpr(OpenEnded);
                        expect(Tok::LeftArrow, "`<-` of a renaming pair");
                        ExprPtr to = parseExpr(OpenEnded);
                        rename.pairs.push_back({std::move(from), std::move(to)});
                    } while (accept(Tok::Comma));
                    if (accept(Tok::Bar))
                        rename.stmts = parseStmts(Tok::LeftArrow);
                }
                // The lexer has no `]]` token, so the renaming is closed by two single brackets.
                // Both failures name the same `[[` as the one left open.
                expectClose(Tok::RBracket, open, "]]");
                expectClose(Tok::RBracket, open, "]]");
                expr = makeExpr(spanFrom(start), std::move(rename));
            } else if (kind() == Tok::ColonColon && kind(1) == Tok::Ident &&
                       std::holds_alternative<Expr::Var>(expr->form)) {
                advance();
                const Token& member = advance();
                Name name = std::get<Expr::Var>(expr->form).name;
                // Each round moves the current name into the qualifier and takes the next one as
                // the name. `A::B::x` starts as `A`, becomes `B` with qualifier [A], and ends as
                // `x` with qualifier [A, B].
                name.qualifier.push_back(std::move(name.text));
                name.text = std::string(textOf(member));
                name.span = spanFrom(start);
                expr = makeExpr(name.span, Expr::Var{std::move(name)});
            } else {
                return expr;
            }
        }
    }

    std::vector<ExprPtr> parseList(int level)
    {
        std::vector<ExprPtr> items;
        do
            items.push_back(parseExpr(level));
        while (accept(Tok::Comma));
        return items;
    }

    Name nameOf(const Token& token) const { return Name{std::string(textOf(token)), {}, spanOf(token), nullptr}; }

    int64_t intValue(const Token& token)
    {
        int64_t value = 0;
        for (char c : textOf(token)) {
            // Checks before multiplying, so nothing overflows. At 922337203685477580 a further 7
            // passes, as (INT64_MAX - 7) / 10 is that same number, while an 8 gives a limit one
            // lower and fails. The sign is not seen here, so the literal 9223372036854775808 is
            // refused even after a minus.
            if (value > (INT64_MAX - (c - '0')) / 10)
                fail(spanOf(token), "integer literal too large for 64 bits");
            value = value * 10 + (c - '0');
        }
        return value;
    }

    std::string literalText(const Token& token)
    {
        std::string decoded;
        // The result needs no check: the lexer has decoded the same body already and gives an
        // Error token for an unknown escape. The range leaves out the two quotes.
        decodeLiteral(textOf(token).substr(1, token.length - 2), decoded);
        return decoded;
    }

    static char32_t firstCodePoint(const std::string& utf8)
    {
        // Needs a non-empty string, which the lexer ensures by accepting only character literals
        // that hold one character.
        unsigned char c = static_cast<unsigned char>(utf8[0]);
        if (c < 0x80)
            return c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        // The mask keeps the payload bits of the lead byte. For the bytes C3 A9 there is one extra
        // byte, so C3 & 1F gives 3, and (3 << 6) | 29 gives E9 in hexadecimal.
        char32_t value = c & (0x3F >> extra);
        for (int i = 1; i <= extra && i < static_cast<int>(utf8.size()); ++i)
            value = (value << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        return value;
    }

    // Replaces the current `<-` by the tokens `<` and `-`. At offset 10 and columns 5 to 6, `<`
    // keeps offset 10 and column 5, and `-` gets offset 11 and column 6. The mark for a preceding
    // line break stays with the `<`, which is now the first token on the line.
    void splitLeftArrow()
    {
        Token minus = tokens_[pos_];
        tokens_[pos_].kind = Tok::Less;
        tokens_[pos_].length = 1;
        tokens_[pos_].endColumn = tokens_[pos_].column;
        minus.kind = Tok::Minus;
        minus.newlineBefore = false;
        minus.offset += 1;
        minus.length = 1;
        minus.column = minus.endColumn;
        // Callers further up hold references to earlier tokens, such as the bracket they opened.
        // An insert without regrowth leaves those in place; with it, the old buffer keeps its
        // contents, because the arena's deallocate does nothing.
        tokens_.insert(tokens_.begin() + static_cast<std::ptrdiff_t>(pos_) + 1, minus);
    }

    // What follows the opening bracket of a set or a sequence: an enumeration, a range or a comprehension.
    template <class Enum, class Range, class Comprehension>
    ExprPtr parseCollection(size_t start, const Token& open, Tok close, const char* closeText)
    {
        // An empty collection is settled first, because parseExpr needs at least one operand.
        if (accept(close))
            return makeExpr(spanFrom(start), Enum{});
        ExprPtr first = parseExpr(OpenEnded);
        if (accept(Tok::DotDot)) {
            // A range without an upper end, such as `{1..}`, is kept with a null end.
            ExprPtr to = kind() == close ? nullptr : parseExpr(OpenEnded);
            expectClose(close, open, closeText);
            return makeExpr(spanFrom(start), Range{std::move(first), std::move(to)});
        }
        // The items inherit the caller's pattern setting, so `<x, _>` can be read here and
        // converted to a pattern later. What follows a bar switches it off, as a comprehension has
        // no pattern form.
        std::vector<ExprPtr> items{std::move(first)};
        while (accept(Tok::Comma))
            items.push_back(parseExpr(OpenEnded));
        if (accept(Tok::Bar)) {
            PatternScope patterns(*this, false);
            std::vector<Stmt> stmts = parseStmts(Tok::LeftArrow);
            expectClose(close, open, closeText);
            return makeExpr(spanFrom(start), Comprehension{std::move(items), std::move(stmts)});
        }
        expectClose(close, open, closeText);
        return makeExpr(spanFrom(start), Enum{std::move(items)});
    }

    ExprPtr parsePrimary()
    {
        size_t start = pos_;
        const Token& token = peek();
        switch (token.kind) {
        case Tok::Ident: advance(); return makeExpr(spanOf(token), Expr::Var{nameOf(token)});
        case Tok::Int: advance(); return makeExpr(spanOf(token), Expr::IntLiteral{intValue(token)});
        case Tok::Char:
            advance();
            return makeExpr(spanOf(token), Expr::CharLiteral{firstCodePoint(literalText(token))});
        case Tok::String: advance(); return makeExpr(spanOf(token), Expr::StringLiteral{literalText(token)});
        case Tok::KwTrue:
        case Tok::KwFalse: advance(); return makeExpr(spanOf(token), Expr::BoolLiteral{token.kind == Tok::KwTrue});
        case Tok::Underscore:
            if (!allowPatterns_)
                fail(spanOf(token), "the wildcard `_` can only be used in a pattern");
            advance();
            // Raised for each wildcard and lowered when toPattern consumes it; parseStmts compares
            // the counter to find wildcards that were not used as patterns.
            ++pendingPatternOnly_;
            lastPatternOnly_ = spanOf(token);
            return makeExpr(spanOf(token), Expr::PatternOnly{makePattern(spanOf(token), Pattern::Wildcard{})});
        case Tok::LParen: {
            const Token& open = advance();
            std::vector<ExprPtr> items;
            {
                BracketScope scope(*this);
                if (kind() == Tok::RParen)
                    fail(spanOf(open).to(spanOf(peek())), "`()` is not an expression");
                items = parseList(OpenEnded);
            }
            expectClose(Tok::RParen, open, ")");
            // Plain brackets leave no node and no trace in the span: `(a)` is the node of `a`
            // itself. Later code that looks at a node's form, such as the test for a function's
            // name, therefore sees through them.
            if (items.size() == 1)
                return items[0];
            return makeExpr(spanFrom(start), Expr::Tuple{std::move(items)});
        }
        case Tok::LBrace: {
            const Token& open = advance();
            BracketScope scope(*this);
            return parseCollection<Expr::SetEnum, Expr::SetRange, Expr::SetComprehension>(start, open, Tok::RBrace,
                                                                                          "}");
        }
        case Tok::LEventSet: {
            const Token& open = advance();
            BracketScope scope(*this);
            PatternScope patterns(*this, false);
            if (accept(Tok::REventSet))
                return makeExpr(spanFrom(start), Expr::EventSetEnum{});
            std::vector<ExprPtr> items = parseList(OpenEnded);
            if (accept(Tok::Bar)) {
                std::vector<Stmt> stmts = parseStmts(Tok::LeftArrow);
                expectClose(Tok::REventSet, open, "|}");
                return makeExpr(spanFrom(start), Expr::EventSetComprehension{std::move(items), std::move(stmts)});
            }
            expectClose(Tok::REventSet, open, "|}");
            return makeExpr(spanFrom(start), Expr::EventSetEnum{std::move(items)});
        }
        case Tok::Less: {
            const Token& open = advance();
            BracketScope scope(*this);
            // Set after the scope has raised depth_, so it is the depth just inside this bracket.
            // In `<<a>, b>` the inner scope puts the outer value back when the inner sequence
            // ends, and the last `>` is again tested against the outer bracket.
            seqDepth_ = depth_;
            return parseCollection<Expr::SeqEnum, Expr::SeqRange, Expr::SeqComprehension>(start, open, Tok::Greater,
                                                                                          ">");
        }
        case Tok::LeftArrow:
            // `<-1>`: a sequence starting with a negative number, read by the lexer as `<-`.
            splitLeftArrow();
            return parsePrimary();
        case Tok::LMap: {
            const Token& open = advance();
            BracketScope scope(*this);
            PatternScope patterns(*this, false);
            Expr::MapLiteral map;
            if (kind() != Tok::RMap) {
                do {
                    // `=>` is not an infix operator of expressions, so the key ends there without
                    // further help.
                    map.keys.push_back(parseExpr(Or));
                    expect(Tok::FatArrow, "`=>` between a key and its value");
                    map.values.push_back(parseExpr(OpenEnded));
                } while (accept(Tok::Comma));
            }
            expectClose(Tok::RMap, open, "|)");
            return makeExpr(spanFrom(start), std::move(map));
        }
        default: failUnexpected("an expression");
        }
    }

    // ---------------------------------------------------------------------------------------------
    // Patterns: parsed as expressions, then read back as patterns.

    PatternPtr parsePattern(int level)
    {
        // Allows the pattern-only forms during the expression parse and converts the result at
        // once, so the counter is back where it was when this returns.
        PatternScope patterns(*this, true);
        return toPattern(parseExpr(level));
    }

    // Rebuilds an expression tree as a pattern, keeping the spans. Forms without a pattern reading
    // fall through to the failure at the end, among them applications and arithmetic. A failure in
    // a nested part is reported with the span of that part.
    PatternPtr toPattern(const ExprPtr& expr)
    {
        const SourceSpan& span = expr->span;
        auto list = [&](const std::vector<ExprPtr>& items) {
            std::vector<PatternPtr> patterns;
            patterns.reserve(items.size());
            for (const ExprPtr& item : items)
                patterns.push_back(toPattern(item));
            return patterns;
        };
        if (auto* v = std::get_if<Expr::Var>(&expr->form))
            return makePattern(span, Pattern::Variable{v->name});
        if (auto* v = std::get_if<Expr::IntLiteral>(&expr->form))
            return makePattern(span, Pattern::IntLiteral{v->value});
        if (auto* v = std::get_if<Expr::BoolLiteral>(&expr->form))
            return makePattern(span, Pattern::BoolLiteral{v->value});
        if (auto* v = std::get_if<Expr::CharLiteral>(&expr->form))
            return makePattern(span, Pattern::CharLiteral{v->value});
        if (auto* v = std::get_if<Expr::StringLiteral>(&expr->form))
            return makePattern(span, Pattern::StringLiteral{v->value});
        if (auto* v = std::get_if<Expr::Tuple>(&expr->form))
            return makePattern(span, Pattern::Tuple{list(v->elements)});
        if (auto* v = std::get_if<Expr::SeqEnum>(&expr->form))
            return makePattern(span, Pattern::Sequence{list(v->elements)});
        if (auto* v = std::get_if<Expr::SetEnum>(&expr->form)) {
            // A set has no order by which several element patterns could be matched, so at most
            // one element is accepted.
            if (v->elements.size() > 1)
                fail(span, "a set pattern matches a singleton `{x}` or the empty set `{}`");
            return makePattern(span, Pattern::Set{list(v->elements)});
        }
        if (auto* v = std::get_if<Expr::PatternOnly>(&expr->form)) {
            // The pattern was built when the form was parsed, so it is only taken out of its
            // wrapper and struck off the count of those waiting.
            --pendingPatternOnly_;
            return v->pattern;
        }
        if (auto* v = std::get_if<Expr::Unary>(&expr->form)) {
            if (v->op == UnaryOp::Negate)
                if (auto* n = std::get_if<Expr::IntLiteral>(&v->operand->form))
                    return makePattern(span, Pattern::IntLiteral{-n->value});
        }
        if (auto* v = std::get_if<Expr::Binary>(&expr->form)) {
            if (v->op == BinaryOp::Concat)
                return makePattern(span, Pattern::Concat{toPattern(v->left), toPattern(v->right)});
            if (v->op == BinaryOp::Dot)
                return makePattern(span, Pattern::Dot{toPattern(v->left), toPattern(v->right)});
        }
        fail(span, "this expression cannot be used as a pattern (patterns are names, `_`, literals, tuples, "
                   "sequences, `^`, dotted values, `{x}` and `@@`)");
    }

    // ---------------------------------------------------------------------------------------------
    // Declarations

    struct LayoutScope {
        explicit LayoutScope(Parser& parser) : parser(parser), saved(parser.layoutDepth_)
        {
            // Records how many brackets are open where the list begins. Line breaks end
            // declarations at exactly this depth, so a `let` within brackets works like one at top
            // level.
            parser.layoutDepth_ = parser.depth_;
        }
        ~LayoutScope() { parser.layoutDepth_ = saved; }
        Parser& parser;
        int saved;
    };

    static bool isStop(Tok k, std::initializer_list<Tok> stops)
    {
        return std::find(stops.begin(), stops.end(), k) != stops.end();
    }

    // Declarations up to end of file or a stop token. At top level and in modules a broken declaration is
    // reported and skipped; inside `let` the error ends the enclosing declaration.
    std::vector<DeclPtr> parseDeclList(std::initializer_list<Tok> stops, bool recover)
    {
        LayoutScope layout(*this);
        std::vector<DeclPtr> decls;
        while (kind() != Tok::EndOfFile && !isStop(kind(), stops)) {
            size_t start = pos_;
            if (!recover) {
                // Here the failure is not caught, so it leaves the list and the temporary
                // declarations are dropped with it.
                parseDecl(decls);
                expectDeclEnd(stops);
                continue;
            }
            // The end check runs inside the recorded part too, so leftover text after a complete
            // declaration is reported and skipped like any other failure. The declaration itself
            // is in the list by then, but the entry points discard the lists when there are
            // errors.
            if (!recording([&] {
                    parseDecl(decls);
                    expectDeclEnd(stops);
                }))
                skipToNextDecl(start, stops);
        }
        // Runs for each list separately. Included declarations have been spliced in by now, so
        // clauses that became neighbours through an include are joined as well.
        mergeClauses(decls);
        return decls;
    }

    void expectDeclEnd(std::initializer_list<Tok> stops)
    {
        // A declaration needs a line break, a stop token or the end of file after it; two on one
        // line are refused.
        if (kind() == Tok::EndOfFile || isStop(kind(), stops) || peek().newlineBefore)
            return;
        failUnexpected("a line break after the declaration, or an operator");
    }

    // Skips to the next token that starts a line no further right than the broken declaration began.
    void skipToNextDecl(size_t start, std::initializer_list<Tok> stops)
    {
        uint32_t column = tokens_[start].column;
        // Forces progress when the failure was at the first token: without this step the same
        // token could be returned as the next start, and the list loop would not end.
        if (pos_ == start && kind() != Tok::EndOfFile)
            advance();
        while (kind() != Tok::EndOfFile) {
            const Token& token = peek();
            // Lines indented deeper than the broken declaration are taken as its continuation and
            // skipped. If it began in column 1, parsing resumes at the next line whose first token
            // stands in column 1 and can start a declaration or end the list.
            if (token.newlineBefore && token.column <= column &&
                (canStartDecl(token.kind) || isStop(token.kind, stops)))
                return;
            advance();
        }
    }

    // Joins neighbouring clauses of one function: `f(0) = 1` and `f(n) = n` become a single
    // declaration with two clauses in source order. With another declaration between them they
    // stay separate. Names are compared by text alone, which is enough because parseBinding makes
    // functions only from unqualified names.
    static void mergeClauses(std::vector<DeclPtr>& decls)
    {
        std::vector<DeclPtr> merged;
        merged.reserve(decls.size());
        for (DeclPtr& decl : decls) {
            auto* function = std::get_if<Decl::Function>(&decl->form);
            if (function && !merged.empty()) {
                auto* previous = std::get_if<Decl::Function>(&merged.back()->form);
                if (previous && previous->name.text == function->name.text) {
                    for (FunctionClause& clause : function->clauses)
                        previous->clauses.push_back(std::move(clause));
                    // Widens the span so that it covers the clauses just added.
                    merged.back()->span = merged.back()->span.to(decl->span);
                    continue;
                }
            }
            merged.push_back(std::move(decl));
        }
        decls = std::move(merged);
    }

    bool looksLikeAnnotation() const
    {
        size_t i = 0;
        if (kind(i) != Tok::Ident)
            return false;
        // Steps over a list of names two tokens at a time: in `f, g :: T` the index goes from 0 to
        // 2, and the token after it is the `::`.
        while (kind(i + 1) == Tok::Comma && kind(i + 2) == Tok::Ident)
            i += 2;
        return kind(i + 1) == Tok::ColonColon;
    }

    bool looksLikeDecls() const
    {
        switch (kind()) {
        case Tok::KwChannel:
        case Tok::KwDatatype:
        case Tok::KwSubtype:
        case Tok::KwNametype:
        case Tok::KwModule:
        case Tok::KwInstance:
        case Tok::KwTransparent:
        case Tok::KwExternal:
        case Tok::KwPrint:
        case Tok::KwInclude: return true;
        default: break;
        }
        if (looksLikeAnnotation())
            return true;
        // Without a keyword or an annotation, a single `=` outside nested parts is the sign of a
        // definition, as in `f(x) = x`. `==` is a token of its own and does not count. `let`
        // raises the depth until `within`, so the `=` in `let x = 1 within x` does not make the
        // expression a declaration.
        int depth = 0;
        for (size_t i = pos_; i < tokens_.size(); ++i) {
            switch (tokens_[i].kind) {
            case Tok::LParen:
            case Tok::LBrace:
            case Tok::LBracket:
            case Tok::LMap:
            case Tok::LEventSet:
            case Tok::LRename:
            case Tok::LPar:
            case Tok::LSyncExt: ++depth; break;
            case Tok::RParen:
            case Tok::RBrace:
            case Tok::RBracket:
            case Tok::RMap:
            case Tok::REventSet:
            case Tok::RPar:
            case Tok::RSyncExt: --depth; break;
            case Tok::KwLet: ++depth; break;
            case Tok::KwWithin: --depth; break;
            case Tok::Equals:
                if (depth == 0)
                    return true;
                break;
            default: break;
            }
        }
        return false;
    }

    // Appends to the list instead of returning a node, because an include contributes any number
    // of declarations, even none. The other forms add exactly one, after they have been parsed
    // completely.
    void parseDecl(std::vector<DeclPtr>& decls)
    {
        size_t start = pos_;
        switch (kind()) {
        case Tok::KwInclude: parseInclude(decls); return;
        case Tok::KwChannel: {
            advance();
            Decl::Channel channel;
            channel.names = parseNames();
            if (accept(Tok::Colon)) {
                PatternScope patterns(*this, false);
                // The names before the colon share one list of fields: `channel c, d : A.B` gives
                // both channels the fields A and B.
                channel.fields = splitDots(parseExpr(Or));
            }
            decls.push_back(makeDecl(spanFrom(start), std::move(channel)));
            return;
        }
        case Tok::KwDatatype:
        case Tok::KwSubtype: {
            bool subtype = advance().kind == Tok::KwSubtype;
            Name name = nameOf(expect(Tok::Ident, subtype ? "the subtype's name" : "the datatype's name"));
            expect(Tok::Equals, "`=` and the constructors");
            std::vector<Constructor> constructors;
            do
                constructors.push_back(parseConstructor());
            while (accept(Tok::Bar));
            if (subtype)
                decls.push_back(makeDecl(spanFrom(start), Decl::SubType{std::move(name), std::move(constructors)}));
            else
                decls.push_back(makeDecl(spanFrom(start), Decl::DataType{std::move(name), std::move(constructors)}));
            return;
        }
        case Tok::KwNametype: {
            advance();
            Name name = nameOf(expect(Tok::Ident, "the nametype's name"));
            expect(Tok::Equals, "`=` and the set the name stands for");
            PatternScope patterns(*this, false);
            ExprPtr value = parseExpr(OpenEnded);
            decls.push_back(makeDecl(spanFrom(start), Decl::NameType{std::move(name), std::move(value)}));
            return;
        }
        case Tok::KwTransparent:
        case Tok::KwExternal: {
            bool transparent = advance().kind == Tok::KwTransparent;
            std::vector<Name> names = parseNames();
            if (transparent)
                decls.push_back(makeDecl(spanFrom(start), Decl::Transparent{std::move(names)}));
            else
                decls.push_back(makeDecl(spanFrom(start), Decl::External{std::move(names)}));
            return;
        }
        case Tok::KwModule: parseModule(decls); return;
        case Tok::KwInstance: {
            advance();
            Decl::Instance instance;
            instance.name = nameOf(expect(Tok::Ident, "the instance's name"));
            expect(Tok::Equals, "`=` and the module");
            size_t moduleStart = pos_;
            instance.module = nameOf(expect(Tok::Ident, "the module's name"));
            while (kind() == Tok::ColonColon && kind(1) == Tok::Ident) {
                advance();
                // Builds the qualified module name step by step, in the way that parsePostfix does
                // for expressions.
                instance.module.qualifier.push_back(std::move(instance.module.text));
                instance.module.text = std::string(textOf(advance()));
            }
            instance.module.span = spanFrom(moduleStart);
            if (kind() == Tok::LParen) {
                const Token& open = advance();
                BracketScope scope(*this);
                PatternScope patterns(*this, false);
                if (kind() != Tok::RParen)
                    instance.args = parseList(OpenEnded);
                expectClose(Tok::RParen, open, ")");
            }
            decls.push_back(makeDecl(spanFrom(start), std::move(instance)));
            return;
        }
        case Tok::KwAssert: {
            advance();
            AssertionPtr assertion = parseAssertion();
            decls.push_back(makeDecl(spanFrom(start), Decl::Assert{std::move(assertion)}));
            return;
        }
        case Tok::KwPrint: {
            advance();
            size_t exprStart = pos_;
            PatternScope patterns(*this, false);
            ExprPtr expr = parseExpr(OpenEnded);
            const Token& first = tokens_[exprStart];
            const Token& last = tokens_[pos_ - 1];
            // Keeps the source text from the first token to the end of the last, with blanks and
            // comments between them as written. The expression parser consumes at least one token
            // or throws, so the last token is not before the first.
            std::string text = file_->text().substr(first.offset, last.offset + last.length - first.offset);
            decls.push_back(makeDecl(spanFrom(start), Decl::Print{std::move(expr), std::move(text)}));
            return;
        }
        default: break;
        }
        // Tested before a binding, since both begin with a name and only the `::` tells them
        // apart.
        if (looksLikeAnnotation()) {
            Decl::TypeAnnotation annotation;
            annotation.names = parseNames();
            expect(Tok::ColonColon, "`::`");
            annotation.type = parseTypeScheme();
            decls.push_back(makeDecl(spanFrom(start), std::move(annotation)));
            return;
        }
        parseBinding(decls);
    }

    std::vector<Name> parseNames()
    {
        std::vector<Name> names;
        do
            names.push_back(nameOf(expect(Tok::Ident, "a name")));
        while (accept(Tok::Comma));
        return names;
    }

    static std::vector<ExprPtr> splitDots(ExprPtr expr)
    {
        std::vector<ExprPtr> parts;
        // Walks down the right-nested dots: `a.b.c` is `a.(b.c)` and gives [a, b, c]. An
        // expression without a dot gives a list of one, so the result is not empty.
        while (auto* dot = std::get_if<Expr::Binary>(&expr->form)) {
            if (dot->op != BinaryOp::Dot)
                break;
            parts.push_back(dot->left);
            // Copied to a local first, because replacing `expr` can release the node that `dot`
            // points into.
            ExprPtr right = dot->right;
            expr = std::move(right);
        }
        parts.push_back(std::move(expr));
        return parts;
    }

    Constructor parseConstructor()
    {
        size_t start = pos_;
        PatternScope patterns(*this, false);
        // Read as a dotted expression and split: `A.S.T` gives the name A and the fields S and T.
        // A first part that is no plain name, or one with a module qualifier, is refused.
        ExprPtr expr = parseExpr(Dot);
        std::vector<ExprPtr> parts = splitDots(expr);
        auto* var = std::get_if<Expr::Var>(&parts[0]->form);
        if (!var || !var->name.qualifier.empty())
            fail(parts[0]->span, "expected a constructor name, optionally followed by `.` and its field sets");
        Constructor constructor;
        constructor.span = spanFrom(start);
        constructor.name = var->name;
        constructor.fields.assign(parts.begin() + 1, parts.end());
        return constructor;
    }

    void parseModule(std::vector<DeclPtr>& decls)
    {
        size_t start = pos_;
        advance();
        Decl::Module module;
        module.name = nameOf(expect(Tok::Ident, "the module's name"));
        // A parameter list must open on the same line as the name. A bracket on the next line
        // starts the module's first declaration.
        if (kind() == Tok::LParen && !peek().newlineBefore) {
            const Token& open = advance();
            module.parameterised = true;
            // Ends with this block, before the declarations are read, so that the list records the
            // depth outside the parameter brackets.
            BracketScope scope(*this);
            if (kind() != Tok::RParen) {
                do
                    module.parameters.push_back(parsePattern(Or));
                while (accept(Tok::Comma));
            }
            expectClose(Tok::RParen, open, ")");
        }
        // Recovery works inside modules as well, so several broken declarations in one module are
        // each reported. Both keywords stop this list, and only `endmodule` stops the exported
        // one.
        module.privateDecls = parseDeclList({Tok::KwExports, Tok::KwEndmodule}, true);
        if (accept(Tok::KwExports)) {
            module.hasExports = true;
            module.exportedDecls = parseDeclList({Tok::KwEndmodule}, true);
        }
        // When the list ran to the end of the file, this failure names the module that was left
        // open, which helps when modules are nested.
        expect(Tok::KwEndmodule, "`endmodule` closing the module " + module.name.text);
        decls.push_back(makeDecl(spanFrom(start), std::move(module)));
    }

    // `Timed(f)`, as scripts for tools with timed sections open one.
    static bool isTimedSectionHead(const Expr& lhs)
    {
        auto* app = std::get_if<Expr::App>(&lhs.form);
        auto* var = app ? std::get_if<Expr::Var>(&app->function->form) : nullptr;
        return var && var->name.qualifier.empty() && var->name.text == "Timed";
    }

    void parseBinding(std::vector<DeclPtr>& decls)
    {
        size_t start = pos_;
        ExprPtr lhs;
        {
            PatternScope patterns(*this, true);
            // The left side is read as an expression before it is known whether this is a function
            // or a pattern. Patterns are allowed, so that `_` and `@@` pass, and it is sorted out
            // after the body.
            lhs = parseExpr(Or);
        }
        // Recognised just to give a clearer message than the missing `=` would.
        if (kind() == Tok::LBrace && isTimedSectionHead(*lhs))
            fail(spanFrom(start), "timed sections (`Timed(f) { ... }`) are not supported: write the passing of time as "
                                  "an event such as `tock`");
        expect(Tok::Equals, "`=` of a definition");
        ExprPtr body;
        {
            PatternScope patterns(*this, false);
            body = parseExpr(OpenEnded);
        }
        SourceSpan span = spanFrom(start);
        std::vector<std::vector<PatternPtr>> groups;
        const Expr* head = lhs.get();
        std::vector<const Expr::App*> apps;
        // Unwraps curried applications from the outside in: for `f(x)(y)` the list holds the call
        // with `y` first and then the one with `x`, and `head` ends at `f`. The reversed walk
        // below restores source order, giving the groups [x] and [y].
        while (auto* app = std::get_if<Expr::App>(&head->form)) {
            apps.push_back(app);
            head = app->function.get();
        }
        auto* var = std::get_if<Expr::Var>(&head->form);
        if (!apps.empty() && var && var->name.qualifier.empty()) {
            for (auto it = apps.rbegin(); it != apps.rend(); ++it) {
                std::vector<PatternPtr> group;
                for (const ExprPtr& arg : (*it)->args)
                    group.push_back(toPattern(arg));
                groups.push_back(std::move(group));
            }
            FunctionClause clause{span, std::move(groups), std::move(body)};
            // Each clause starts as a function of its own; mergeClauses joins neighbours once the
            // list is complete.
            decls.push_back(makeDecl(span, Decl::Function{var->name, {std::move(clause)}}));
            return;
        }
        // Arguments were given but the head is no plain name, as in `M::f(x) = 1`, whose name is
        // qualified.
        if (!apps.empty())
            fail(lhs->span, "the left-hand side of a function definition must start with its name");
        // A definition without arguments comes here, also when its left side is a single name: `x
        // = 1` is a binding of a variable pattern.
        decls.push_back(makeDecl(span, Decl::PatternBinding{toPattern(lhs), std::move(body)}));
    }

    // ---------------------------------------------------------------------------------------------
    // Types

    TypeScheme parseTypeScheme()
    {
        size_t start = pos_;
        TypeScheme scheme;
        auto constraint = [&] {
            size_t at = pos_;
            Name typeClass = nameOf(expect(Tok::Ident, "a type class"));
            Name variable = nameOf(expect(Tok::Ident, "a type variable"));
            scheme.constraints.push_back(TypeConstraint{spanFrom(at), std::move(typeClass), std::move(variable)});
        };
        // Two identifiers in a row start a constraint and cannot start a type, so three tokens
        // settle it: `Eq a => T` has a constraint, while `a => b` is a type by itself.
        if (kind() == Tok::Ident && kind(1) == Tok::Ident && kind(2) == Tok::FatArrow) {
            constraint();
            advance();
        } else if (kind() == Tok::LParen && kind(1) == Tok::Ident && kind(2) == Tok::Ident) {
            // Looks ahead without consuming anything. In `(Eq a, Ord b) => T` the index goes from
            // 3, the comma, to 6, the closing bracket, and the arrow must follow at 7. If the
            // shape does not fit, the bracket is left for parseType.
            size_t i = 3;
            while (kind(i) == Tok::Comma && kind(i + 1) == Tok::Ident && kind(i + 2) == Tok::Ident)
                i += 3;
            if (kind(i) == Tok::RParen && kind(i + 1) == Tok::FatArrow) {
                advance();
                do
                    constraint();
                while (accept(Tok::Comma));
                // These two steps pass the `)` and the `=>` that the lookahead has confirmed.
                advance();
                advance();
            }
        }
        scheme.type = parseType();
        scheme.span = spanFrom(start);
        return scheme;
    }

    TypeExprPtr parseType()
    {
        NestingScope nesting(*this); // brackets and `->` nest types as they nest expressions
        size_t start = pos_;
        std::vector<TypeExprPtr> list;
        bool isList = false;
        TypeExprPtr type = parseTypeYield(&list, &isList);
        if (accept(Tok::Arrow)) {
            TypeExprPtr result = parseType();
            // `(A, B) -> C` is a function of two arguments, so the bracketed list is used and not
            // the tuple type. Any other type before the arrow is a single argument; this includes
            // `(A) -> C`, as a bracketed single type is just that type.
            std::vector<TypeExprPtr> args = isList ? std::move(list) : std::vector<TypeExprPtr>{type};
            return makeTypeExpr(spanFrom(start), TypeExpr::Function{std::move(args), std::move(result)});
        }
        // An empty list is recorded as a tuple with no parts, which has meaning only as the
        // argument list of a function, as in `() -> T`.
        if (isList && list.empty())
            fail(spanFrom(start), "`()` is only a type before `->`");
        return type;
    }

    // `T1 => T2` and `T1.T2`, both right-associative, the dot binding more tightly.
    TypeExprPtr parseTypeYield(std::vector<TypeExprPtr>* list, bool* isList)
    {
        return parseTypeInfix(list, isList, true);
    }
    TypeExprPtr parseTypeDot(std::vector<TypeExprPtr>* list, bool* isList)
    {
        return parseTypeInfix(list, isList, false);
    }

    TypeExprPtr parseTypeInfix(std::vector<TypeExprPtr>* list, bool* isList, bool yield)
    {
        size_t start = pos_;
        // One function serves both levels: with `yield` set its operands are dotted types,
        // otherwise atoms. The right side calls itself, which makes both operators
        // right-associative.
        TypeExprPtr left = yield ? parseTypeDot(list, isList) : parseTypeAtom(list, isList);
        if (!accept(yield ? Tok::FatArrow : Tok::Dot))
            return left;
        NestingScope nesting(*this);
        // The right operand writes to the same list and flag, so the flag is cleared afterwards:
        // in `A.(B, C) -> D` the bracketed part is no argument list, and the function has one
        // argument.
        TypeExprPtr right = parseTypeInfix(list, isList, yield);
        *isList = false;
        if (yield)
            return makeTypeExpr(spanFrom(start), TypeExpr::Yield{std::move(left), std::move(right)});
        return makeTypeExpr(spanFrom(start), TypeExpr::Dot{std::move(left), std::move(right)});
    }

    // An atomic type. A bracketed list `(T1, T2)` (or `()`) is also reported through `list`, so a following
    // `->` can read it as the argument list of a function type.
    TypeExprPtr parseTypeAtom(std::vector<TypeExprPtr>* list, bool* isList)
    {
        size_t start = pos_;
        *isList = false;
        const Token& token = peek();
        switch (token.kind) {
        case Tok::Ident: advance(); return makeTypeExpr(spanOf(token), TypeExpr::Named{nameOf(token)});
        case Tok::LBrace: {
            const Token& open = advance();
            TypeExprPtr element = parseType();
            expectClose(Tok::RBrace, open, "}");
            return makeTypeExpr(spanFrom(start), TypeExpr::Set{std::move(element)});
        }
        case Tok::Less: {
            const Token& open = advance();
            TypeExprPtr element = parseType();
            expectClose(Tok::Greater, open, ">");
            return makeTypeExpr(spanFrom(start), TypeExpr::Seq{std::move(element)});
        }
        case Tok::LMap: {
            const Token& open = advance();
            std::vector<TypeExprPtr> unusedList;
            bool unusedIsList = false;
            // Reads the key one level below `=>`; parseType would take the map's own arrow for a
            // yield type and leave nothing for the expected token.
            TypeExprPtr key = parseTypeDot(&unusedList, &unusedIsList);
            expect(Tok::FatArrow, "`=>` between the key and value types");
            TypeExprPtr value = parseType();
            expectClose(Tok::RMap, open, "|)");
            return makeTypeExpr(spanFrom(start), TypeExpr::Map{std::move(key), std::move(value)});
        }
        case Tok::LParen: {
            const Token& open = advance();
            std::vector<TypeExprPtr> items;
            if (kind() != Tok::RParen) {
                do
                    items.push_back(parseType());
                while (accept(Tok::Comma));
            }
            expectClose(Tok::RParen, open, ")");
            // A single bracketed type is returned as it is and the flag stays false, so brackets
            // can be used for grouping.
            if (items.size() == 1)
                return items[0];
            *isList = true;
            *list = items;
            return makeTypeExpr(spanFrom(start), TypeExpr::Tuple{std::move(items)});
        }
        default: failUnexpected("a type");
        }
    }

    // ---------------------------------------------------------------------------------------------
    // Assertions

    // The words of `:[deadlock free [F]]` up to the model or the closing bracket ("deadlock free").
    std::string readWords(SourceSpan& span)
    {
        size_t start = pos_;
        std::string words;
        while (kind() == Tok::Ident || kind() == Tok::Minus) {
            const Token& token = advance();
            // A hyphen counts as a space, so `deadlock-free` and `deadlock free` give the same
            // words. The test for a trailing space below prevents a second one.
            if (token.kind == Tok::Minus) {
                words += ' ';
                continue;
            }
            if (!words.empty() && words.back() != ' ')
                words += ' ';
            words += textOf(token);
        }
        // Without any words the span is that of the next token; callers test for empty words and
        // report that token instead.
        span = spanFrom(start);
        return words;
    }

    Model parseModelName()
    {
        const Token& token = peek();
        std::string_view text = textOf(token);
        static const std::pair<const char*, Model> names[] = {
            {"T", Model::Traces},
            {"F", Model::Failures},
            {"FD", Model::FailuresDivergences},
            {"R", Model::Refusals},
            {"RD", Model::RefusalsDivergences},
            {"V", Model::Revivals},
            {"VD", Model::RevivalsDivergences},
        };
        // The words before it end at the inner `[`, so this sees the identifier of `:[deadlock
        // free [F]]`. Model names are ordinary identifiers to the lexer and are compared by their
        // text.
        if (token.kind == Tok::Ident)
            for (auto& [name, model] : names)
                if (text == name) {
                    advance();
                    return model;
                }
        fail(spanOf(token), describe(token) + " is not a semantic model: expected T, F, FD, R, RD, V or VD");
    }

    AssertionPtr parseAssertion()
    {
        size_t start = pos_;
        auto assertion = std::make_shared<Assertion>();
        PatternScope patterns(*this, false);
        // The inner call also reads any options, so in `not P [T= Q :[partial order reduce]` the
        // option is stored with the refinement and not with its negation. Each `not` recurses,
        // hence the nesting check.
        if (accept(Tok::KwNot)) {
            NestingScope nesting(*this);
            AssertionPtr inner = parseAssertion();
            assertion->form = Assertion::Negation{std::move(inner)};
            assertion->span = spanFrom(start);
            return assertion;
        }
        // Neither a refinement token nor a colon is an infix operator, so the left process ends in
        // front of them.
        ExprPtr lhs = parseExpr(OpenEnded);
        if (kind() == Tok::Refines) {
            const Token& token = advance();
            std::string_view text = textOf(token);
            // Cuts off the leading `[` and the trailing `=`: `[FD=` has four characters, so two
            // are taken from index 1, leaving `FD`. A pair of capitals that names no model gets
            // this far as a token and is refused with a list of the known ones.
            std::string_view letters = text.substr(1, text.size() - 2);
            Model model = letters == "T"  ? Model::Traces :
                          letters == "F"  ? Model::Failures :
                          letters == "FD" ? Model::FailuresDivergences :
                          letters == "R"  ? Model::Refusals :
                          letters == "RD" ? Model::RefusalsDivergences :
                          letters == "V"  ? Model::Revivals :
                          letters == "VD" ? Model::RevivalsDivergences :
                                            Model::None;
            if (model == Model::None)
                fail(spanOf(token), "`" + std::string(text) +
                                        "` is not a refinement: expected [T=, [F=, [FD=, [R=, "
                                        "[RD=, [V= or [VD=");
            ExprPtr impl = parseExpr(OpenEnded);
            assertion->form = Assertion::Refinement{std::move(lhs), model, std::move(impl)};
        } else if (kind() == Tok::Colon && kind(1) == Tok::LBracket) {
            advance();
            const Token& open = advance();
            SourceSpan wordsSpan;
            std::string words = readWords(wordsSpan);
            Property property;
            if (words == "deadlock free")
                property = Property::DeadlockFree;
            else if (words == "deterministic")
                property = Property::Deterministic;
            else if (words == "divergence free" || words == "livelock free")
                property = Property::LivelockFree;
            else if (words == "has trace")
                property = Property::HasTrace;
            else
                fail(words.empty() ? spanOf(peek()) : wordsSpan,
                     (words.empty() ? "unexpected " + describe(peek()) : "`" + words + "` is not a property") +
                         ": expected deadlock free, divergence free, livelock free, deterministic or has trace");
            Model model = Model::None;
            // The model in brackets is optional; without it the check carries Model::None.
            if (kind() == Tok::LBracket) {
                const Token& modelOpen = advance();
                model = parseModelName();
                expectClose(Tok::RBracket, modelOpen, "]");
            }
            expectClose(Tok::RBracket, open, "]");
            std::vector<ExprPtr> trace;
            if (property == Property::HasTrace) {
                expect(Tok::Colon, "`:` and the trace after `:[has trace]`");
                // The trace has to be written out as a sequence enumeration, because its elements
                // are taken straight from the tree. A range, a comprehension or a name is refused.
                ExprPtr sequence = parseExpr(Application);
                auto* seq = std::get_if<Expr::SeqEnum>(&sequence->form);
                if (!seq)
                    fail(sequence->span, "expected the trace as a sequence of events `<a, b>`");
                trace = seq->elements;
            }
            assertion->form = Assertion::PropertyCheck{std::move(lhs), property, model, std::move(trace)};
        } else {
            const char* expected = "a refinement such as `[T=` or a property such as `:[deadlock free]`";
            // An assertion cut short at the end of its line is reported there, not at the next declaration.
            const Token& last = tokens_[pos_ - 1];
            if (peek().newlineBefore && peek().line > last.line)
                failAt(peek(), spanOf(last), "the assertion ends after " + describe(last) + ": expected " + expected);
            failUnexpected(expected);
        }
        // Any number of options may follow, each opened by `:[`, and they are kept in source
        // order.
        while (kind() == Tok::Colon && kind(1) == Tok::LBracket) {
            size_t optionStart = pos_;
            advance();
            const Token& open = advance();
            SourceSpan wordsSpan;
            std::string words = readWords(wordsSpan);
            AssertionOption option;
            if (words == "tau priority" || words == "tau priority over") {
                option.kind = AssertionOption::Kind::TauPriority;
                expectClose(Tok::RBracket, open, "]");
                expect(Tok::Colon, "`:` and the events after `:[tau priority]`");
                // The event set ends at the next colon, so another option can follow it.
                option.tauEvents = parseExpr(OpenEnded);
            } else if (words == "partial order reduce") {
                option.kind = AssertionOption::Kind::PartialOrderReduce;
                if (kind() == Tok::LBracket) {
                    const Token& modeOpen = advance();
                    // The mode is stored as text and not compared with any list here.
                    option.mode = std::string(textOf(expect(Tok::Ident, "a partial order reduction mode")));
                    expectClose(Tok::RBracket, modeOpen, "]");
                }
                expectClose(Tok::RBracket, open, "]");
            } else {
                fail(words.empty() ? spanOf(peek()) : wordsSpan,
                     (words.empty() ? "unexpected " + describe(peek()) : "`" + words + "` is not an assertion option") +
                         ": expected tau priority or partial order reduce");
            }
            option.span = spanFrom(optionStart);
            assertion->options.push_back(std::move(option));
        }
        assertion->span = spanFrom(start);
        return assertion;
    }

    // Defined after Loader, because its body calls into that class, which is only declared at this
    // point.
    void parseInclude(std::vector<DeclPtr>& decls);

    const SourceFile* file_;
    std::vector<ErrorMessage>& errors_;
    std::vector<ErrorMessage> lexErrors_; // lexical errors, reported in source order with the others
    // May be null, in which case parseInclude reports that includes cannot be used.
    Loader* loader_;
    ArenaAllocator<char> allocator_; // the load's node arena
    TokenList tokens_; // in a scratch arena of their own, released with the parser
    size_t pos_ = 0;
    int depth_ = 0; // brackets open at the current token
    int layoutDepth_ = 0; // depth at which the innermost declaration list began
    // The initial -1 matches no depth, so outside sequences a `>` is an ordinary comparison.
    int seqDepth_ = -1; // depth just inside the innermost open sequence bracket
    bool allowPatterns_ = false;
    int nesting_ = 0; // parseExpr calls in progress
    // Only differences matter: parseStmts compares the value before and after an item, so what an
    // abandoned declaration leaves behind does no harm.
    int pendingPatternOnly_ = 0; // pattern-only forms parsed but not yet read back as patterns
    SourceSpan lastPatternOnly_;
};

// Reads files for one load and keeps the parser state.
class Loader {
public:
    explicit Loader(ParserState& state) : state(state) {}

    ParserState& state;
    std::vector<ErrorMessage> errors;
    std::shared_ptr<NodeArena> arena = std::make_shared<NodeArena>();

    std::vector<DeclPtr> parseText(const std::string& name, const std::string& bytes)
    {
        const SourceFile* file = internSourceFile(name, decodeSourceText(bytes));
        // The name stays on the list while the file and the files it includes are parsed, and
        // include() looks there for cycles. Syntax errors are recorded and not thrown by
        // parseScript, so a broken script is taken off again as well.
        state.openFiles.push_back(name);
        Parser parser(file, errors, this, arena);
        std::vector<DeclPtr> decls = parser.parseScript();
        state.openFiles.pop_back();
        return decls;
    }

    // Looks among the files in memory first and then on disk, unless the state forbids that. On
    // failure it returns false and puts the reason in `problem` if one is given. A file that does
    // not exist passes the checks below and fails when opened, with the system's message.
    bool read(const std::string& name, std::string& bytes, std::string* problem)
    {
        auto found = state.inMemoryFiles.find(name);
        if (found != state.inMemoryFiles.end()) {
            bytes = found->second;
            return true;
        }
        if (state.onlyInMemory) {
            if (problem)
                *problem = "it is not among the files given";
            return false;
        }
        std::error_code code;
        std::filesystem::file_status status = std::filesystem::status(name, code);
        if (std::filesystem::is_directory(status)) {
            if (problem)
                *problem = "is a directory";
            return false;
        }
        // Devices and pipes could be read for ever: only regular files are scripts.
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
            if (problem)
                *problem = "is not a regular file";
            return false;
        }
        // The size is checked before reading, and again while reading in case the file grows meanwhile.
        if (std::filesystem::is_regular_file(status) && std::filesystem::file_size(name, code) > maxScriptBytes &&
            !code) {
            if (problem)
                *problem = tooLarge();
            return false;
        }
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            if (problem)
                *problem = std::strerror(errno);
            return false;
        }
        bytes.clear();
        char chunk[65536];
        // Cleared so that an error number left from an earlier call is not taken for the cause of
        // a failed read. If the stream goes bad without setting one, EIO is reported below.
        errno = 0;
        // The last chunk usually fills the buffer only in part, which makes read() fail with a
        // non-zero count. The second condition lets those bytes in, and the next round counts 0
        // and ends the loop.
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
            bytes.append(chunk, static_cast<size_t>(in.gcount()));
            if (bytes.size() > maxScriptBytes) {
                if (problem)
                    *problem = tooLarge();
                return false;
            }
        }
        // A failed read ends the loop as the end of the file does: what was read is not the script.
        if (in.bad()) {
            if (problem)
                *problem = std::strerror(errno != 0 ? errno : EIO);
            return false;
        }
        if (scriptFileReadHook)
            scriptFileReadHook(name);
        return true;
    }

    std::vector<DeclPtr> loadMain(const std::string& fileName)
    {
        std::string path = fileName;
        // A relative name is taken from the root directory; an absolute one is used as it was
        // given.
        if (!path.empty() && path[0] != '/')
            path = normalizePath(state.rootDirectory + path);
        std::string bytes, problem;
        if (!read(path, bytes, &problem)) {
            errors.push_back({std::nullopt, "cannot read " + path + ": " + problem});
            return {};
        }
        // Recorded before parsing, so the list is right even when the script turns out to have
        // errors, and the main script comes ahead of its includes.
        state.filesRead.push_back(path);
        return parseText(path, bytes);
    }

    std::vector<DeclPtr> include(const std::string& target, const SourceSpan& span, const std::string& from)
    {
        std::vector<std::string> candidates;
        if (!target.empty() && target[0] == '/') {
            candidates.push_back(normalizePath(target));
        } else {
            // The root directory is tried before the directory of the including file. With root
            // `p/` and `p/lib/a.csp` including `b.csp`, it looks for `p/b.csp` and then
            // `p/lib/b.csp`. If both give the same path, it is tried once.
            candidates.push_back(normalizePath(state.rootDirectory + target));
            std::string local = normalizePath(directoryOf(from) + target);
            if (local != candidates[0])
                candidates.push_back(local);
        }
        for (const std::string& candidate : candidates) {
            // This test has to come before the one on filesRead, because an open file is on that
            // list too, and a cycle would otherwise pass as a repeated include that adds nothing.
            // The message follows the open files from the repeated one on: `a includes b includes
            // a`.
            auto open = std::find(state.openFiles.begin(), state.openFiles.end(), candidate);
            if (open != state.openFiles.end()) {
                std::string cycle;
                for (auto it = open; it != state.openFiles.end(); ++it)
                    cycle += *it + " includes ";
                errors.push_back({span, "include cycle: " + cycle + candidate});
                return {};
            }
            // A file read earlier in this load adds no declarations again, so two files can both
            // include a third.
            if (std::find(state.filesRead.begin(), state.filesRead.end(), candidate) != state.filesRead.end())
                return {};
            std::string bytes, problem;
            if (read(candidate, bytes, &problem)) {
                state.filesRead.push_back(candidate);
                return parseText(candidate, bytes);
            }
            // A file that is there but cannot be a script is an error of its own, not one to look past.
            std::error_code code;
            if (!state.onlyInMemory && std::filesystem::exists(candidate, code)) {
                errors.push_back({span, "cannot read the included file " + candidate + ": " + problem});
                return {};
            }
        }
        std::string looked;
        for (size_t i = 0; i < candidates.size(); ++i)
            looked += (i ? " and " : "") + candidates[i];
        std::string const where = state.onlyInMemory ? " among the files given" : "";
        errors.push_back(
            {span, "cannot find the included file \"" + target + "\"" + where + " (looked for " + looked + ")"});
        return {};
    }
};

void Parser::parseInclude(std::vector<DeclPtr>& decls)
{
    size_t start = pos_;
    advance();
    const Token& nameToken = expect(Tok::String, "the included file's name in quotes");
    SourceSpan span = spanFrom(start);
    if (!loader_)
        fail(span, "`include` cannot be used here");
    // The included file's errors are appended during the next call, so lexical errors from before
    // this point in the outer file must go first to keep the order.
    flushLexErrorsBefore(span);
    // Spliced into the list being built, at the place of the include. A file that failed returns
    // few or no declarations, and its errors are in the loader's list by then.
    for (DeclPtr& decl : loader_->include(literalText(nameToken), span, file_->name()))
        decls.push_back(std::move(decl));
}

// `body()` on the parser's large stack; running out of memory is an error of the load, not a crash.
template <class F>
auto parsing(F&& body) -> decltype(body())
{
    try {
        // An exception on the large-stack thread is rethrown on the calling thread, so the handler
        // below sees an allocation failure wherever it happened.
        return callOnLargeStack(std::forward<F>(body));
    } catch (const std::bad_alloc&) {
        throw FrontEndError::outOfMemory("Out of memory while reading the script");
    }
}

[[noreturn]] void throwErrors(std::vector<ErrorMessage>& errors)
{
    throw FrontEndError::sourceError(std::move(errors));
}

template <class F>
auto parseOneText(const std::string& name, const std::string& text, F&& body)
{
    std::vector<ErrorMessage> errors;
    ParserState state;
    Loader loader(state);
    const SourceFile* file = internSourceFile(name, decodeSourceText(text));
    Parser parser(file, errors, &loader, loader.arena);
    // Needs a result type with a default value, which stands in when the body fails. It is not
    // returned in that case, because the recorded error makes the function throw.
    decltype(body(parser)) result{};
    parser.recording([&] { result = body(parser); });
    parser.finish();
    // The parser writes to the local list and an included file to the loader's, so the two are
    // joined before the check.
    for (ErrorMessage& message : loader.errors)
        errors.push_back(std::move(message));
    if (!errors.empty())
        throwErrors(errors);
    return result;
}

} // namespace

namespace {

// Checks from byte `i` to the end. The lead bytes C0, C1 and those above F4 are refused, as are
// stray continuation bytes, and each lead byte must be followed by as many continuation bytes as
// it announces.
bool isValidUtf8(const std::string& bytes, size_t i)
{
    while (i < bytes.size()) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t extra;
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if ((c & 0xF0) == 0xE0)
            extra = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        // The sequence must fit in the text: with a two-byte lead at index 1 of 2 bytes, 1 + 1
        // reaches the size and the text is refused before the bytes after it are read.
        if (i + extra >= bytes.size() && extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

// Gives UTF-8 whatever the input. Valid UTF-8 is returned without its byte order mark. Otherwise
// each byte is taken as a Latin-1 character, so the bytes of a text are not refused for their
// encoding.
std::string decodeSourceText(const std::string& bytes)
{
    size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    bool valid = isValidUtf8(bytes, start);
    if (valid)
        return bytes.substr(start);
    std::string utf8;
    utf8.reserve(bytes.size() + bytes.size() / 8);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            // A byte from 80 up becomes two: E9 gives C0 | 3 = C3 and 80 | 29 = A9, in
            // hexadecimal.
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

ParsedScript parseFileInState(ParserState& state, const std::string& fileName)
{
    return parsing([&] {
        Loader loader(state);
        ParsedScript script;
        // The state belongs to the caller and is updated while loading. Its list of files read
        // survives the throw below, which filesRequiredByFile depends on.
        script.decls = loader.loadMain(fileName);
        if (!loader.errors.empty())
            throwErrors(loader.errors);
        script.filesRead = state.filesRead;
        return script;
    });
}

namespace {

// The state for reading the script at `path`: its directory is the root directory. Sets `fileName` to the
// name of the script within that directory.
ParserState stateForFile(const std::string& path, std::string& fileName)
{
    ParserState state;
    size_t slash = path.find_last_of('/');
    std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // Drops a plain `./`, so that names in messages and in the list of files read come out as
    // `a.csp` for both `a.csp` and `./a.csp`.
    state.rootDirectory = directory == "./" ? std::string() : directory;
    fileName = path.substr(slash == std::string::npos ? 0 : slash + 1);
    return state;
}

} // namespace

ParsedScript parseFile(const std::string& path)
{
    std::string fileName;
    ParserState state = stateForFile(path, fileName);
    return parseFileInState(state, fileName);
}

ParsedScript parseStringAsFile(const std::string& text)
{
    return parsing([&] {
        ParserState state;
        Loader loader(state);
        ParsedScript script;
        // The text gets a made-up name that is not put on the list of files read, so the result
        // lists its includes alone. With an empty root directory, relative includes are looked up
        // from the current directory.
        script.decls = loader.parseText("<string>", text);
        if (!loader.errors.empty())
            throwErrors(loader.errors);
        script.filesRead = state.filesRead;
        return script;
    });
}

ParsedScript parseStringsAsFile(const std::string& mainName,
                                const std::vector<std::pair<std::string, std::string>>& files)
{
    ParserState state;
    state.onlyInMemory = true;
    for (const auto& [name, text] : files) {
        // Stored under the given and the normalised name, since relative names are normalised
        // before the lookup and absolute main names are not. A file given as `./a.csp` is thus
        // found when another includes `a.csp`.
        state.inMemoryFiles[name] = text;
        state.inMemoryFiles[normalizePath(name)] = text;
    }
    return parseFileInState(state, mainName);
}

std::vector<std::string> filesRequiredByFile(const std::string& path)
{
    std::string fileName;
    ParserState state = stateForFile(path, fileName);
    try {
        parseFileInState(state, fileName);
    } catch (const FrontEndError&) {
        // A script with errors still depends on every file it read: a fix in any of them may mend it.
        if (state.filesRead.empty())
            throw;
    }
    return state.filesRead;
}

ExprPtr parseExpression(const std::string& text)
{
    return parsing([&] {
        // The trees outlive the loader made for them, as each node shares ownership of the arena
        // it lies in.
        return parseOneText("<interactive>", text, [](Parser& parser) { return parser.parseWholeExpression(); });
    });
}

InteractiveStmt parseInteractiveStmt(const std::string& text)
{
    return parsing(
        [&] { return parseOneText("<interactive>", text, [](Parser& parser) { return parser.parseInteractive(); }); });
}

} // namespace ScriptFront
