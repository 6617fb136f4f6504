#pragma once
// The process part of the language: the desugaring of process expressions (prefixes with their
// communication fields, the operators and their replicated forms) and the built-in processes, compressions
// and buffers. Installed once, when the first session is made.

namespace ScriptFront {

void installProcessLanguage();

} // namespace ScriptFront
