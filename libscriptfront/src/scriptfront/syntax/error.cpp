#include "scriptfront/syntax/error.h"

#include <algorithm>

namespace ScriptFront {

namespace {

// A quoted line of more characters than this is cut to this many around the span, with an ellipsis
// where it was cut, so that an error in a line of megabytes stays a few hundred characters long. The
// cut keeps this many characters in front of the span.
constexpr size_t quotedLineLimit = 300;
constexpr size_t quotedContextBefore = 100;
constexpr const char* cutMark = "\xe2\x80\xa6";

} // namespace

std::string ErrorMessage::toString() const
{
    if (!span || !span->valid())
        return text;
    std::string result = span->toString() + ": " + text;
    if (span->file && span->startLine == span->endLine) {
        std::string_view line = span->file->line(span->startLine);
        if (!line.empty()) {
            // The columns shown, from 1: all of them, or a window around the span of a long line.
            size_t const total = span->file->lineCharacters(span->startLine);
            size_t first = 1;
            size_t last = total;
            if (total > quotedLineLimit) {
                first = span->startColumn > quotedContextBefore ? span->startColumn - quotedContextBefore : 1;
                first = std::min(first, total - quotedLineLimit + 1);
                last = first + quotedLineLimit - 1;
                size_t const from = span->file->lineByteOffset(span->startLine, first - 1);
                line = line.substr(from, span->file->lineByteOffset(span->startLine, last) - from);
            }
            bool const cutBefore = first > 1;
            result += "\n    ";
            if (cutBefore)
                result += cutMark;
            result += line;
            if (last < total)
                result += cutMark;
            result += "\n    ";
            if (cutBefore)
                result += ' ';
            // Keep tabs so the marker lines up with the text above it.
            size_t column = first;
            for (size_t i = 0; i < line.size() && column < span->startColumn; ++i) {
                char c = line[i];
                if (isContinuationByte(c))
                    continue;
                result += c == '\t' ? '\t' : ' ';
                ++column;
            }
            size_t width = span->endColumn >= span->startColumn ? span->endColumn - span->startColumn + 1 : 1;
            size_t available = last >= column ? last - column + 1 : 1;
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
