#include "scriptfront/syntax/error.h"

#include <algorithm>

namespace ScriptFront {

namespace {

// Number of characters (not bytes) of UTF-8 text.
size_t characterCount(std::string_view text)
{
    size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++count;
    return count;
}

} // namespace

std::string ErrorMessage::toString() const
{
    if (!span || !span->valid())
        return text;
    std::string result = span->toString() + ": " + text;
    if (span->file && span->startLine == span->endLine) {
        std::string_view line = span->file->line(span->startLine);
        if (!line.empty()) {
            result += "\n    ";
            result += line;
            result += "\n    ";
            // Keep tabs so the marker lines up with the text above it.
            size_t column = 1;
            for (size_t i = 0; i < line.size() && column < span->startColumn; ++i) {
                unsigned char c = static_cast<unsigned char>(line[i]);
                if ((c & 0xC0) == 0x80)
                    continue;
                result += c == '\t' ? '\t' : ' ';
                ++column;
            }
            size_t width = span->endColumn >= span->startColumn ? span->endColumn - span->startColumn + 1 : 1;
            size_t available = characterCount(line) >= column ? characterCount(line) - column + 1 : 1;
            result.append(std::min(width, available), '^');
        }
    }
    return result;
}

FrontEndError::FrontEndError(Kind kind, std::vector<ErrorMessage> messages, std::string panicText)
    : kind_(kind), messages_(std::move(messages)), panicText_(std::move(panicText))
{
    if (kind_ == Kind::Panic) {
        text_ = "Internal inconsistency detected: " + panicText_;
        return;
    }
    if (kind_ == Kind::OutOfMemory) {
        text_ = panicText_;
        return;
    }
    for (size_t i = 0; i < messages_.size(); ++i) {
        if (i)
            text_ += "\n";
        text_ += messages_[i].toString();
    }
}

FrontEndError FrontEndError::sourceError(std::vector<ErrorMessage> messages)
{
    return FrontEndError(Kind::SourceError, std::move(messages), {});
}

FrontEndError FrontEndError::sourceError(const SourceSpan& span, std::string text)
{
    return sourceError(std::vector<ErrorMessage>{ErrorMessage{span, std::move(text)}});
}

FrontEndError FrontEndError::panic(std::string text)
{
    return FrontEndError(Kind::Panic, {}, std::move(text));
}

FrontEndError FrontEndError::outOfMemory(std::string text)
{
    return FrontEndError(Kind::OutOfMemory, {}, std::move(text));
}

bool isOutOfMemoryText(const std::string& text)
{
    return text.starts_with(outOfMemoryText);
}

} // namespace ScriptFront
