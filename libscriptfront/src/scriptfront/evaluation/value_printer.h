#pragma once
// Canonical CSPM text of values: c.1.true, {0, 1, 2}, {}, <1, 2>, "ab", (1, true), (| 1 => 2 |).
// Printing evaluates what it prints (a lazy sequence to its end).
#include <string>

#include "scriptfront/evaluation/value.h"
#include "scriptfront/syntax/doc.h"

namespace ScriptFront {

// A document whose collections break one element per line when they do not fit.
Doc prettyPrint(const Value& value);
// The brief form: process values print their arguments as "…"; other values print in full.
Doc prettyPrintBrief(const Value& value);
// One line of text.
std::string printValue(const Value& value);
// For error messages: the text, or a placeholder when printing itself fails.
std::string printValueSafely(const Value& value);

std::string toUtf8(char32_t c);

} // namespace ScriptFront
