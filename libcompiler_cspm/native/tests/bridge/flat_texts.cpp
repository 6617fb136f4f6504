/*
 * Converts texts between UTF-8 and the interface's UTF-32; a text taken over is copied before its
 * memory goes to std::free.
 */
#include "flat_texts.h"

#include <cstdlib>

#include <boost/nowide/utf/convert.hpp>

namespace Corvane::CSPMBridge::Testing {

std::u32string utf32(const std::string& utf8)
{
    return boost::nowide::utf::convert_string<char32_t>(utf8.data(), utf8.data() + utf8.size());
}

std::string takeText(cspm_char* text)
{
    std::u32string wide(text);
    std::free(text);
    return boost::nowide::utf::convert_string<char>(wide.data(), wide.data() + wide.size());
}

std::vector<std::string> takeTexts(cspm_char** texts, uint32_t count)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(takeText(texts[i]));
    // The texts are already freed by takeText, so only the array is left.
    std::free(texts);
    return out;
}

} // namespace Corvane::CSPMBridge::Testing
