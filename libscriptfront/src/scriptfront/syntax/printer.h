#pragma once
// The canonical CSPM printer for syntax: brackets only where precedence needs them, so parsing printed
// text gives the same tree back.
#include <string>

#include "scriptfront/syntax/ast.h"
#include "scriptfront/syntax/doc.h"

namespace ScriptFront {

struct PrintOptions {
    // Bracket every compound operand: shows how a text was grouped (used by tests and debugging).
    bool fullyBracketed = false;
};

Doc prettyExpr(const Expr& expr, const PrintOptions& options = {});
Doc prettyPattern(const Pattern& pattern, const PrintOptions& options = {});
Doc prettyType(const TypeScheme& type, const PrintOptions& options = {});
Doc prettyAssertion(const Assertion& assertion, const PrintOptions& options = {});
Doc prettyDecl(const Decl& decl, const PrintOptions& options = {});
Doc prettyDecls(const std::vector<DeclPtr>& decls, const PrintOptions& options = {});
// A name as the user wrote it ("M::x").
Doc prettyName(const Name& name);
// A CSPM literal for a character or a string, with the escapes the lexer reads.
std::string quoteChar(char32_t c);
// Appends the UTF-8 encoding of `c`.
void appendUtf8(std::string& out, char32_t c);
std::string quoteString(const std::string& utf8);

// Rendered with the default layout.
std::string printExpr(const Expr& expr, const PrintOptions& options = {});
std::string printPattern(const Pattern& pattern, const PrintOptions& options = {});
std::string printAssertion(const Assertion& assertion, const PrintOptions& options = {});
std::string printDecls(const std::vector<DeclPtr>& decls, const PrintOptions& options = {});

// Model and property texts as they appear in assertions: "T", "FD", ...; "deadlock free", ...
const char* modelName(Model model);
const char* propertyName(Property property);

} // namespace ScriptFront
