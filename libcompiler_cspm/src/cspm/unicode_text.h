#pragma once
// The one conversion of texts between UTF-8 and UTF-32 that every layer uses: the evaluator bridge's
// texts, the CSPM session's, and what the command-line program writes into its documents. Texts made
// from bytes that need not be UTF-8 (a file name, an error that quotes one) keep every well-formed
// sequence; each byte (or UTF-32 unit) that does not begin one gives one U+FFFD, and decoding goes on at
// the very next byte, so "f\xe9.csp" reads "f\uFFFD.csp" and two bad bytes give two U+FFFD.
// Header-only: the CSPM session library, the evaluator bridge and the program each compile it.
#include <string>
#include <string_view>

#include <boost/nowide/utf/utf.hpp>

namespace Corvane::ProcessCompiler::CSP {

// Calls code_point(c) for each well-formed sequence of [at, end) and bad_unit(u) for each unit that does
// not begin one, in order.
template <class In, class CodePoint, class BadUnit>
void decode_units(In const* at, In const* const end, CodePoint const& code_point, BadUnit const& bad_unit)
{
    namespace utf = boost::nowide::utf;
    while (at != end) {
        In const* const start = at;
        utf::code_point const c = utf::utf_traits<In>::decode(at, end);
        if (c == utf::illegal || c == utf::incomplete) {
            at = start + 1;
            bad_unit(*start);
        } else {
            code_point(static_cast<char32_t>(c));
        }
    }
}

// [begin, end) re-encoded from In to Out, one U+FFFD for each unit that begins no code point.
template <class Out, class In>
std::basic_string<Out> recode_text(In const* begin, In const* end)
{
    namespace utf = boost::nowide::utf;
    std::basic_string<Out> result;
    result.reserve(static_cast<std::size_t>(end - begin));
    auto out = std::back_inserter(result);
    decode_units(
        begin, end, [&](char32_t c) { out = utf::utf_traits<Out>::encode(c, out); },
        [&](In) { out = utf::utf_traits<Out>::encode(0xFFFD, out); });
    return result;
}

// The text as well-formed UTF-8.
inline std::string valid_utf8(std::string_view text)
{
    return recode_text<char>(text.data(), text.data() + text.size());
}

inline std::u32string utf8_to_utf32(std::string_view text)
{
    return recode_text<char32_t>(text.data(), text.data() + text.size());
}

inline std::string utf32_to_utf8(std::u32string_view text)
{
    return recode_text<char>(text.data(), text.data() + text.size());
}

} // namespace Corvane::ProcessCompiler::CSP
