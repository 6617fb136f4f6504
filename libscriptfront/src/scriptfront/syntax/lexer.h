#pragma once
// The CSPM lexer: turns one source file into tokens. Comments and blanks are dropped; every token
// remembers whether a line break came before it (the parser's line-break rule needs it).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scriptfront/syntax/error.h"
#include "scriptfront/syntax/node_arena.h"
#include "scriptfront/syntax/source.h"

namespace ScriptFront {

enum class Tok : uint8_t {
    EndOfFile,
    Ident,
    Int,
    Char,
    String,
    Underscore,
    // keywords
    KwAssert,
    KwChannel,
    KwDatatype,
    KwSubtype,
    KwNametype,
    KwModule,
    KwExports,
    KwEndmodule,
    KwInstance,
    KwTransparent,
    KwExternal,
    KwInclude,
    KwPrint,
    KwLet,
    KwWithin,
    KwIf,
    KwThen,
    KwElse,
    KwNot,
    KwAnd,
    KwOr,
    KwTrue,
    KwFalse,
    // brackets
    LParen,
    RParen,
    LBrace,
    RBrace,
    LBracket,
    RBracket,
    LMap /* (| */,
    RMap /* |) */,
    LEventSet /* {| */,
    REventSet /* |} */,
    LRename /* [[ */,
    LPar /* [| */,
    RPar /* |] */,
    RException /* |> */,
    LSyncExt /* [+ */,
    RSyncExt /* +] */,
    LSyncInt /* /+ */,
    RSyncInt /* +\ */,
    Refines, // [T= [F= [FD= [R= [RD= [V= [VD= (and [X= for an unknown model, refused by the parser)
    // punctuation and operators
    Comma,
    Dot,
    DotDot,
    Colon,
    ColonColon,
    Equals,
    EqEq,
    NotEq,
    Less,
    Greater,
    LessEq,
    GreaterEq,
    Plus,
    Minus,
    Times,
    Slash,
    Percent,
    Hash,
    Caret,
    Arrow /* -> */,
    Amp,
    Semi,
    At,
    AtAt,
    Question,
    Bang,
    Dollar,
    Backslash,
    Bar,
    BarBar,
    Interleave /* ||| */,
    IntChoice /* |~| */,
    ExtChoice /* [] */,
    SlidingChoice /* [> */,
    Interrupt /* /\ */,
    LeftArrow /* <- */,
    LinkArrow /* <-> */,
    FatArrow /* => */,
    Project /* |\ */,
    Error, // a character the lexer could not read (already reported)
};

struct Token {
    Tok kind = Tok::EndOfFile;
    bool newlineBefore = false;
    uint32_t offset = 0; // bytes into the file's text
    uint32_t length = 0; // bytes
    uint32_t line = 0;
    uint32_t column = 0;
    uint32_t endColumn = 0; // inclusive
};

using TokenList = std::vector<Token, ArenaAllocator<Token>>;

// Tokens of `file`, ending with one EndOfFile token, in memory from `scratch`. Lexical errors are appended
// to `errors`.
TokenList lex(const SourceFile& file, std::vector<ErrorMessage>& errors, const std::shared_ptr<NodeArena>& scratch);

// The text of a token kind for messages ("`->`", "end of file", "an identifier").
std::string describeTokenKind(Tok kind);

// Decodes the escapes of the body of a character or string literal (without its quotes) into UTF-8.
// Returns false on an unknown escape.
bool decodeLiteral(std::string_view body, std::string& out);

} // namespace ScriptFront
