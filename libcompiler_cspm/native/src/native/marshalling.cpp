/*
 * Carries texts, paths, values and expressions across the C boundary. Outgoing strings are recoded
 * to UTF-32 and copied by copyText into malloc memory; the array makers pass their own recoding to
 * newArrayOfTexts and so share one cleanup path. Values and expressions leave as stable handles.
 * callbackFailure takes the error text a callback left behind and turns it into a front-end error.
 */
#include "native/marshalling.h"

#include "native/callback_imports.h"

#include <cstring>
#include <new>

#include "cspm/path_text.h"
#include "cspm/unicode_text.h"

namespace Corvane::CSPMBridge {
namespace {

cspm_char* copyText(const std::u32string& text)
{
    // One element more than the text for the terminator: 3 code points take 4 elements, and an
    // empty text still gives a buffer holding just 0.
    cspm_char* out = newArray<cspm_char>(text.size() + 1);
    std::memcpy(out, text.data(), text.size() * sizeof(cspm_char));
    out[text.size()] = 0;
    return out;
}

// All or nothing: `made` counts finished texts, so if `make` throws at index 2, texts 0 and 1 and
// the array itself are freed before the exception passes on. The result carries neither a length
// nor an end marker, so the caller must know the count.
template <class Make>
cspm_char** newArrayOfTexts(const std::vector<std::string>& texts, Make make)
{
    cspm_char** out = newArray<cspm_char*>(texts.size());
    size_t made = 0;
    try {
        for (; made < texts.size(); ++made)
            out[made] = make(texts[made]);
    } catch (...) {
        for (size_t i = 0; i < made; ++i)
            std::free(out[i]);
        std::free(out);
        throw;
    }
    return out;
}

} // namespace

std::string readText(const cspm_char* text)
{
    if (!text)
        return {};
    return ProcessCompiler::CSP::recode_text<char>(text, text + std::char_traits<char32_t>::length(text));
}

cspm_char* newText(const std::string& utf8)
{
    return copyText(ProcessCompiler::CSP::utf8_to_utf32(utf8));
}

cspm_char** newTextArray(const std::vector<std::string>& texts)
{
    return newArrayOfTexts(texts, &newText);
}

std::string readPath(const cspm_char* path)
{
    return ProcessCompiler::CSP::path_from_utf32(path);
}

cspm_char** newPathArray(const std::vector<std::string>& paths)
{
    return newArrayOfTexts(paths,
                           [](const std::string& path) { return copyText(ProcessCompiler::CSP::path_to_utf32(path)); });
}

cspm_handle valueHandle(const ScriptFront::Value& value)
{
    return ScriptFront::makeStableHandle(value);
}

// Returns a copy of the value, so reading does not use up the handle.
ScriptFront::Value readValueHandle(cspm_handle handle)
{
    return *ScriptFront::readStableHandle<ScriptFront::Value>(asStableHandle(handle));
}

cspm_handle expressionHandle(const ScriptFront::Core* expression)
{
    // Core trees live as long as the process: the handle only points to one.
    return ScriptFront::makeStableHandle(
        std::shared_ptr<const ScriptFront::Core>(std::shared_ptr<const void>(), expression));
}

// callbackFailure tells running out of memory from other failures by the text alone, so the two
// wordings must stay identical.
static_assert(std::string_view(ScriptFront::outOfMemoryText) == CSPM_OUT_OF_MEMORY_TEXT);

ScriptFront::FrontEndError callbackFailure(const std::string& fallback)
{
    cspm_char* text = corvane_callback_take_error();
    std::string message = text ? readText(text) : fallback;
    std::free(text);
    if (ScriptFront::isOutOfMemoryText(message))
        return ScriptFront::FrontEndError::outOfMemory(message);
    return ScriptFront::FrontEndError::sourceError({ScriptFront::ErrorMessage{std::nullopt, message}});
}

ScriptFront::StableHandle* asStableHandle(cspm_handle handle)
{
    return static_cast<ScriptFront::StableHandle*>(handle);
}

} // namespace Corvane::CSPMBridge
