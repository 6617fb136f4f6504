#pragma once
// File paths across the flat interface. A path is a byte string that need not be UTF-8, while texts
// cross the interface as UTF-32; both sides convert paths with these two functions, so every path
// arrives byte for byte. A byte that is not part of a well-formed UTF-8 sequence travels as the lone
// surrogate U+DC00 plus the byte (U+DC80 to U+DCFF), which no well-formed text holds; everything
// else travels as its code point. Header-only: the CSPM session library and the evaluator bridge each
// compile it.
#include <string>

#include <boost/nowide/utf/utf.hpp>

#include "cspm/unicode_text.h"

namespace Corvane::ProcessCompiler::CSP {

// The UTF-32 form of the path's bytes.
inline std::u32string path_to_utf32(std::string const& path)
{
    std::u32string text;
    text.reserve(path.size());
    decode_units(
        path.data(), path.data() + path.size(), [&](char32_t c) { text.push_back(c); },
        [&](char byte) { text.push_back(0xDC00 + static_cast<unsigned char>(byte)); });
    return text;
}

// The path's bytes back from its UTF-32 form (a NUL-terminated text; null reads as empty). A code
// unit that is neither a code point nor an escaped byte becomes U+FFFD.
inline std::string path_from_utf32(char32_t const* text)
{
    namespace utf = boost::nowide::utf;
    std::string path;
    if (text == nullptr)
        return path;
    auto out = std::back_inserter(path);
    for (; *text != 0; ++text) {
        char32_t const c = *text;
        if (c >= 0xDC80 && c <= 0xDCFF)
            path.push_back(static_cast<char>(c - 0xDC00));
        else if (utf::is_valid_codepoint(c))
            out = utf::utf_traits<char>::encode(c, out);
        else
            out = utf::utf_traits<char>::encode(0xFFFD, out);
    }
    return path;
}

} // namespace Corvane::ProcessCompiler::CSP
