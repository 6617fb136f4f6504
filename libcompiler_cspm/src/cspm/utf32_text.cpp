/*
 * Moves texts between the session's UTF-8 strings and the bridge's NUL-terminated UTF-32, and
 * settles who frees what. Incoming texts pass through owning pointers before they are converted,
 * so memory is freed even when a conversion throws. Outgoing texts are malloc copies left to the
 * receiver.
 */
#include "cspm/utf32_text.h"

#include <cstring>
#include <iterator>
#include <new>

#include "cspm/path_text.h"
#include "cspm/unicode_text.h"

namespace Corvane::ProcessCompiler::CSP {

std::u32string to_utf32(std::string const& utf8)
{
    return utf8_to_utf32(utf8);
}

std::string to_utf8(cspm_char const* utf32)
{
    if (utf32 == nullptr)
        return {};
    // The text ends at its first zero unit, as no length is passed.
    cspm_char const* end = utf32;
    while (*end != 0)
        ++end;
    return recode_text<char>(utf32, end);
}

std::string take_text(cspm_char* utf32)
{
    OwnedText const owned(utf32);
    return to_utf8(utf32);
}

namespace {

std::vector<std::string> take_all(cspm_char** texts, std::uint32_t count, std::string (*convert)(cspm_char const*))
{
    // The array and then every text are owned before the first conversion, so a throw midway frees
    // those not yet converted too.
    std::unique_ptr<cspm_char*, FreeWithSystemAllocator> const array(texts);
    std::vector<OwnedText> owned;
    owned.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        owned.emplace_back(texts[i]);
    std::vector<std::string> result;
    result.reserve(count);
    for (OwnedText const& text : owned)
        result.push_back(convert(text.get()));
    return result;
}

} // namespace

std::vector<std::string> take_texts(cspm_char** texts, std::uint32_t count)
{
    return take_all(texts, count, &to_utf8);
}

std::vector<std::string> take_paths(cspm_char** paths, std::uint32_t count)
{
    return take_all(paths, count, &path_from_utf32);
}

cspm_char* new_utf32_text(std::string const& utf8)
{
    std::u32string const text = to_utf32(utf8);
    // One unit more for the terminator: "ab" needs 3. The copy below takes it from c_str().
    auto* copy = static_cast<cspm_char*>(std::malloc((text.size() + 1) * sizeof(cspm_char)));
    if (copy == nullptr)
        throw std::bad_alloc();
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(cspm_char));
    return copy;
}

} // namespace Corvane::ProcessCompiler::CSP
