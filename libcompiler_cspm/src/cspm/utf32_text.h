#pragma once
// Texts across the flat interface: the session works in UTF-8, the bridge in NUL-terminated UTF-32.
// Conversions in both directions are those of cspm/unicode_text.h: what is no code point (surrogates,
// values above 0x10FFFF, broken UTF-8) gives one U+FFFD per unit instead of failing. Texts the bridge hands over were made with malloc and are freed
// here once read; texts handed to the bridge as arguments stay the session's.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cspm/flat_interface.h"

namespace Corvane::ProcessCompiler::CSP {

// Frees a text or an array the bridge made.
struct FreeWithSystemAllocator {
    void operator()(void* memory) const { std::free(memory); }
};
using OwnedText = std::unique_ptr<cspm_char, FreeWithSystemAllocator>;

std::u32string to_utf32(std::string const& utf8);
// Null reads as the empty text.
std::string to_utf8(cspm_char const* utf32);
// Converts, then frees the text.
std::string take_text(cspm_char* utf32);
// Converts and frees each of the `count` texts, then the array (null when count is 0 is harmless).
std::vector<std::string> take_texts(cspm_char** texts, std::uint32_t count);
// As take_texts, for file paths: each keeps its bytes (cspm/path_text.h).
std::vector<std::string> take_paths(cspm_char** paths, std::uint32_t count);
// A new NUL-terminated UTF-32 copy made with malloc, for a receiver that frees it.
cspm_char* new_utf32_text(std::string const& utf8);

} // namespace Corvane::ProcessCompiler::CSP
