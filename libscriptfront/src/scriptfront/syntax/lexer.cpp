/*
 * Turns UTF-8 source text into a token list in one pass over the bytes, without building any
 * values. The run loop alternates between skipping blanks and comments and scanning one token, and
 * both move the same position and line counters. Columns are counted in characters rather than
 * bytes, with a small cache so that a long line is not recounted for each token. A lexical error
 * is appended to the caller's list and yields an error token, so scanning goes on to the end of
 * the text. The helpers at the end decode literals and name token kinds for messages.
 */
#include "scriptfront/syntax/lexer.h"

#include <array>
#include <cstring>
#include <unordered_map>

namespace ScriptFront {

namespace {

// Bytes from 0x80 up count as letters, so the lead and continuation bytes of a multi-byte UTF-8
// character stay together inside one identifier.
bool isIdentStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}
bool isIdentChar(unsigned char c)
{
    return isIdentStart(c) || (c >= '0' && c <= '9') || c == '_' || c == '\'';
}
bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

const std::unordered_map<std::string_view, Tok>& keywords()
{
    static const std::unordered_map<std::string_view, Tok> table = {
        {"assert", Tok::KwAssert},
        {"channel", Tok::KwChannel},
        {"datatype", Tok::KwDatatype},
        {"subtype", Tok::KwSubtype},
        {"nametype", Tok::KwNametype},
        {"module", Tok::KwModule},
        {"exports", Tok::KwExports},
        {"endmodule", Tok::KwEndmodule},
        {"instance", Tok::KwInstance},
        {"transparent", Tok::KwTransparent},
        {"external", Tok::KwExternal},
        {"include", Tok::KwInclude},
        {"print", Tok::KwPrint},
        {"let", Tok::KwLet},
        {"within", Tok::KwWithin},
        {"if", Tok::KwIf},
        {"then", Tok::KwThen},
        {"else", Tok::KwElse},
        {"not", Tok::KwNot},
        {"and", Tok::KwAnd},
        {"or", Tok::KwOr},
        {"true", Tok::KwTrue},
        {"false", Tok::KwFalse},
    };
    return table;
}

// Symbol tokens, longest first within each leading character.
struct SymbolSpelling {
    const char* text;
    Tok kind;
};
// scanToken takes the first entry that matches, so an entry must stand before any shorter one that
// is its prefix: with `|` ahead of `||`, the text `||` would come out as two bars.
const SymbolSpelling symbols[] = {
    {"|~|", Tok::IntChoice},
    {"|||", Tok::Interleave},
    {"<->", Tok::LinkArrow},
    {"(|", Tok::LMap},
    {"|)", Tok::RMap},
    {"{|", Tok::LEventSet},
    {"|}", Tok::REventSet},
    {"[[", Tok::LRename},
    {"[|", Tok::LPar},
    {"|]", Tok::RPar},
    {"|>", Tok::RException},
    {"[+", Tok::LSyncExt},
    {"+]", Tok::RSyncExt},
    {"/+", Tok::LSyncInt},
    {"+\\", Tok::RSyncInt},
    {"[]", Tok::ExtChoice},
    {"[>", Tok::SlidingChoice},
    {"/\\", Tok::Interrupt},
    {"||", Tok::BarBar},
    {"|\\", Tok::Project},
    {"..", Tok::DotDot},
    {"::", Tok::ColonColon},
    {"==", Tok::EqEq},
    {"!=", Tok::NotEq},
    {"<=", Tok::LessEq},
    {">=", Tok::GreaterEq},
    {"->", Tok::Arrow},
    {"<-", Tok::LeftArrow},
    {"=>", Tok::FatArrow},
    {"@@", Tok::AtAt},
    {"(", Tok::LParen},
    {")", Tok::RParen},
    {"{", Tok::LBrace},
    {"}", Tok::RBrace},
    {"[", Tok::LBracket},
    {"]", Tok::RBracket},
    {",", Tok::Comma},
    {".", Tok::Dot},
    {":", Tok::Colon},
    {"=", Tok::Equals},
    {"<", Tok::Less},
    {">", Tok::Greater},
    {"+", Tok::Plus},
    {"-", Tok::Minus},
    {"*", Tok::Times},
    {"/", Tok::Slash},
    {"%", Tok::Percent},
    {"#", Tok::Hash},
    {"^", Tok::Caret},
    {"&", Tok::Amp},
    {";", Tok::Semi},
    {"@", Tok::At},
    {"?", Tok::Question},
    {"!", Tok::Bang},
    {"$", Tok::Dollar},
    {"\\", Tok::Backslash},
    {"|", Tok::Bar},
};

class Lexer {
public:
    Lexer(const SourceFile& file, std::vector<ErrorMessage>& errors) : file_(file), text_(file.text()), errors_(errors)
    {}

    TokenList run(const std::shared_ptr<NodeArena>& scratch)
    {
        TokenList tokens{ArenaAllocator<Token>(scratch)};
        // Guesses one token per four bytes, so 400 bytes reserve 104 tokens. Regrowing is costlier
        // here than with a heap vector, since the arena does not free the old buffer until its own
        // end.
        tokens.reserve(text_.size() / 4 + 4);
        bool newline = true;
        while (true) {
            newline |= skipBlanksAndComments();
            Token token;
            token.newlineBefore = newline;
            newline = false;
            token.offset = static_cast<uint32_t>(pos_);
            token.line = line_;
            token.column = columnAt(pos_);
            if (pos_ >= text_.size()) {
                token.kind = Tok::EndOfFile;
                // Place the end of file just after the last token, where a missing piece belongs.
                if (!tokens.empty()) {
                    token.line = tokens.back().line;
                    token.column = tokens.back().endColumn + 1;
                }
                token.endColumn = token.column;
                tokens.push_back(token);
                return tokens;
            }
            token.kind = scanToken();
            token.length = static_cast<uint32_t>(pos_ - token.offset);
            // The end column is inclusive: a three-character token at column 5 ends at 5 + 3 - 1 =
            // 7.
            token.endColumn = token.column + characters(token.offset, pos_) - (token.length ? 1 : 0);
            tokens.push_back(token);
        }
    }

private:
    // Reading past the end gives 0, which is no letter, digit, quote or symbol, so the lookahead
    // below needs no bounds checks of its own.
    unsigned char at(size_t i) const { return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0; }

    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter
    // counts as one character.
    uint32_t characters(size_t from, size_t to) const
    {
        uint32_t count = 0;
        for (size_t i = from; i < to; ++i)
            if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80)
                ++count;
        return count;
    }

    // Column of byte offset `offset` on the current line (1-based, in characters), computed incrementally.
    uint32_t columnAt(size_t offset)
    {
        // The cached column can only be moved forward on its own line. A new line, or an offset
        // before the cached one (as when an error span starts behind the last lookup), restarts
        // the count at the line's first byte. The initial cacheLine_ of 0 forces this on first
        // use, as lines start at 1.
        if (cacheLine_ != line_ || cacheOffset_ > offset) {
            cacheLine_ = line_;
            cacheOffset_ = lineStart_;
            cacheColumn_ = 1;
        }
        cacheColumn_ += characters(cacheOffset_, offset);
        cacheOffset_ = offset;
        return cacheColumn_;
    }

    // Must be called for each line break consumed, with the offset just after it; otherwise later
    // lines and columns are wrong. Only the blank and comment skipper needs it, because no token
    // spans a line break.
    void newLine(size_t nextLineStart)
    {
        ++line_;
        lineStart_ = nextLineStart;
    }

    SourceSpan spanAt(size_t offset, size_t length)
    {
        SourceSpan span;
        span.file = &file_;
        span.startLine = span.endLine = line_;
        span.startColumn = columnAt(offset);
        span.endColumn = span.startColumn + (length ? characters(offset, offset + length) - 1 : 0);
        return span;
    }

    // Skips blanks and comments; returns whether a line break was crossed.
    bool skipBlanksAndComments()
    {
        bool newline = false;
        while (pos_ < text_.size()) {
            unsigned char c = at(pos_);
            if (c == '\n') {
                ++pos_;
                newLine(pos_);
                newline = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (c == '-' && at(pos_ + 1) == '-') {
                while (pos_ < text_.size() && text_[pos_] != '\n')
                    ++pos_;
            } else if (c == '{' && at(pos_ + 1) == '-') {
                // Taken before the loop, because spanAt works on the current line and the comment
                // may cross many.
                SourceSpan start = spanAt(pos_, 2);
                int depth = 0;
                while (pos_ < text_.size()) {
                    // Comments nest: `{- a {- b -} c -}` takes the depth through 1, 2, 1 and 0,
                    // and only the last step leaves the loop.
                    if (at(pos_) == '{' && at(pos_ + 1) == '-') {
                        ++depth;
                        pos_ += 2;
                    } else if (at(pos_) == '-' && at(pos_ + 1) == '}') {
                        pos_ += 2;
                        if (--depth == 0)
                            break;
                    } else {
                        if (at(pos_) == '\n') {
                            newline = true;
                            newLine(pos_ + 1);
                        }
                        ++pos_;
                    }
                }
                // A depth left over means that the text ran out inside the comment; the main loop
                // then finds the end of file.
                if (depth != 0)
                    errors_.push_back({start, "unterminated comment: this `{-` has no matching `-}`"});
            } else {
                break;
            }
        }
        return newline;
    }

    Tok scanToken()
    {
        unsigned char c = at(pos_);
        if (isIdentStart(c)) {
            size_t start = pos_;
            while (isIdentChar(at(pos_)))
                ++pos_;
            // The keyword lookup comes after the whole word is read, so `iffy` is an identifier
            // and not `if` followed by `fy`.
            auto found = keywords().find(std::string_view(text_).substr(start, pos_ - start));
            return found == keywords().end() ? Tok::Ident : found->second;
        }
        // A lone `_` is the wildcard, while `_x` and `__` are identifiers.
        if (c == '_') {
            ++pos_;
            if (!isIdentChar(at(pos_)))
                return Tok::Underscore;
            while (isIdentChar(at(pos_)))
                ++pos_;
            return Tok::Ident;
        }
        if (isDigit(c)) {
            while (isDigit(at(pos_)))
                ++pos_;
            return Tok::Int;
        }
        if (c == '\'' || c == '"')
            return scanQuoted(static_cast<char>(c));
        if (c == '[') {
            // Refinement models: [T= [F= [FD= ... written without blanks. An unknown one of one or two
            // capitals is still a refinement token, so the parser can name it.
            size_t i = pos_ + 1;
            while (i < pos_ + 3 && at(i) >= 'A' && at(i) <= 'Z')
                ++i;
            // For `[FD=` the loop stops at the `=`, and the token covers all four bytes. A second
            // `=` or a `>` after it means `==` or `=>`, so in `[T==x` the bracket stays a plain
            // `[`.
            if (i > pos_ + 1 && at(i) == '=' && at(i + 1) != '=' && at(i + 1) != '>') {
                pos_ = i + 1;
                return Tok::Refines;
            }
        }
        // `(|| x:S @ ...)` and `{|~| ...}` open a bracket around a replicated operator, not a map or event set.
        if ((c == '(' || c == '{') && at(pos_ + 1) == '|' && (at(pos_ + 2) == '|' || at(pos_ + 2) == '~')) {
            // Consumes just the bracket; the operator's first bar is left for the next scanToken
            // call.
            ++pos_;
            return c == '(' ? Tok::LParen : Tok::LBrace;
        }
        for (const SymbolSpelling& symbol : symbols) {
            if (static_cast<unsigned char>(symbol.text[0]) != c)
                continue;
            size_t length = std::strlen(symbol.text);
            if (text_.compare(pos_, length, symbol.text) == 0) {
                pos_ += length;
                return symbol.kind;
            }
        }
        size_t start = pos_;
        ++pos_;
        while (isContinuationByte(static_cast<char>(at(pos_))))
            ++pos_;
        errors_.push_back(
            {spanAt(start, pos_ - start), "unexpected character `" + text_.substr(start, pos_ - start) + "`"});
        return Tok::Error;
    }

    Tok scanQuoted(char quote)
    {
        size_t start = pos_;
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != quote && text_[pos_] != '\n') {
            // Steps over an escaped character as a pair, so `\"` does not close the string. A
            // backslash before a line break is not paired, which keeps the literal on one line.
            if (text_[pos_] == '\\' && pos_ + 1 < text_.size() && text_[pos_ + 1] != '\n')
                ++pos_;
            ++pos_;
        }
        const char* what = quote == '"' ? "string" : "character";
        if (at(pos_) != static_cast<unsigned char>(quote)) {
            errors_.push_back({spanAt(start, pos_ - start), std::string("unterminated ") + what + " literal"});
            return Tok::Error;
        }
        ++pos_;
        std::string decoded;
        // pos_ is already past the closing quote, so the body is the token's length less its two
        // quotes.
        if (!decodeLiteral(std::string_view(text_).substr(start + 1, pos_ - start - 2), decoded)) {
            errors_.push_back({spanAt(start, pos_ - start), std::string("unknown escape in ") + what +
                                                                " literal (known: \\\\ \\\" \\' \\n \\t \\r \\0)"});
            return Tok::Error;
        }
        if (quote == '\'') {
            size_t chars = 0;
            for (unsigned char b : decoded)
                if ((b & 0xC0) != 0x80)
                    ++chars;
            // Counted after decoding, so the escape `\n` is one character, and an empty pair of
            // quotes, with none, is refused.
            if (chars != 1) {
                errors_.push_back({spanAt(start, pos_ - start), "a character literal holds exactly one character"});
                return Tok::Error;
            }
            return Tok::Char;
        }
        return Tok::String;
    }

    const SourceFile& file_;
    const std::string& text_;
    std::vector<ErrorMessage>& errors_;
    size_t pos_ = 0;
    uint32_t line_ = 1;
    size_t lineStart_ = 0;
    uint32_t cacheLine_ = 0;
    size_t cacheOffset_ = 0;
    uint32_t cacheColumn_ = 1;
};

} // namespace

TokenList lex(const SourceFile& file, std::vector<ErrorMessage>& errors, const std::shared_ptr<NodeArena>& scratch)
{
    return Lexer(file, errors).run(scratch);
}

// A backslash at the very end of the body fails as an unknown escape does. On failure `out` holds
// what was decoded so far.
bool decodeLiteral(std::string_view body, std::string& out)
{
    out.clear();
    out.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= body.size())
            return false;
        switch (body[i]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case '\'': out += '\''; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '0': out += '\0'; break;
        default: return false;
        }
    }
    return true;
}

std::string describeTokenKind(Tok kind)
{
    switch (kind) {
    case Tok::EndOfFile: return "end of file";
    case Tok::Ident: return "an identifier";
    case Tok::Int: return "an integer";
    case Tok::Char: return "a character";
    case Tok::String: return "a string";
    case Tok::Refines: return "a refinement `[T=`";
    case Tok::Error: return "an unreadable token";
    default: break;
    }
    // The spelling tables are searched backwards here, from kind to text, which takes linear time
    // but keeps each spelling in one place.
    for (const auto& [text, tok] : keywords())
        if (tok == kind)
            return "`" + std::string(text) + "`";
    for (const SymbolSpelling& symbol : symbols)
        if (symbol.kind == kind)
            return std::string("`") + symbol.text + "`";
    if (kind == Tok::Underscore)
        return "`_`";
    return "a token";
}

} // namespace ScriptFront
