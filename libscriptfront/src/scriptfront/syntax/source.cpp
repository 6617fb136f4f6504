/*
 * Splits a text into lines once, in the constructor, and answers later questions about lines,
 * characters and byte offsets from those tables. Lines longer than 256 bytes also get an anchor at
 * each 256th character, so finding a column there scans a bounded stretch. Files are interned
 * under a mutex and never removed, which is why spans can hold plain pointers to them.
 */
#include "scriptfront/syntax/source.h"

#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace ScriptFront {

SourceFile::SourceFile(std::string name, std::string text) : name_(std::move(name)), text_(std::move(text))
{
    lineStarts_.push_back(0);
    for (uint32_t i = 0; i < text_.size(); ++i)
        if (text_[i] == '\n')
            lineStarts_.push_back(i + 1);
    for (uint32_t number = 1; number <= lineCount(); ++number) {
        std::string_view const text = line(number);
        if (text.size() <= anchorSpacing)
            continue;
        LongLine& long_ = longLines_[number];
        for (size_t i = 0; i < text.size(); ++i) {
            if (isContinuationByte(text[i]))
                continue;
            if (long_.characters % anchorSpacing == 0)
                long_.anchors.push_back(static_cast<uint32_t>(i));
            ++long_.characters;
        }
    }
}

size_t SourceFile::lineCharacters(uint32_t number) const
{
    auto const found = longLines_.find(number);
    if (found != longLines_.end())
        return found->second.characters;
    size_t count = 0;
    for (char c : line(number))
        if (!isContinuationByte(c))
            ++count;
    return count;
}

size_t SourceFile::lineByteOffset(uint32_t number, size_t index) const
{
    std::string_view const text = line(number);
    size_t from = 0;
    auto const found = longLines_.find(number);
    if (found != longLines_.end()) {
        LongLine const& long_ = found->second;
        // Must come before the anchor lookup: a line of exactly 512 characters has anchors[0] and
        // anchors[1], so index 512 would read past them.
        if (index >= long_.characters)
            return text.size();
        // Character 600 starts at anchors[2], the offset of character 512, with 88 characters left
        // to pass.
        from = long_.anchors[index / anchorSpacing];
        index %= anchorSpacing;
    }
    for (size_t i = from; i < text.size(); ++i) {
        if (isContinuationByte(text[i]))
            continue;
        if (index == 0)
            return i;
        --index;
    }
    return text.size();
}

std::string_view SourceFile::line(uint32_t line) const
{
    if (line == 0 || line > lineStarts_.size())
        return {};
    size_t begin = lineStarts_[line - 1];
    size_t end = line < lineStarts_.size() ? lineStarts_[line] - 1 : text_.size();
    // Drops the '\r' of a Windows line ending; the '\n' was already left out of `end`.
    if (end > begin && text_[end - 1] == '\r')
        --end;
    return std::string_view(text_).substr(begin, end - begin);
}

const SourceFile* internSourceFile(std::string name, std::string text)
{
    static std::mutex mutex;
    // A deque keeps its elements in place as it grows, so the pointers handed out stay valid; a
    // vector would move them.
    static std::deque<SourceFile> files;
    // Different files can share a hash, so a hit counts once name and text are compared too.
    static std::unordered_multimap<size_t, const SourceFile*> index;
    size_t key = std::hash<std::string>()(text) ^ (std::hash<std::string>()(name) * 31);
    std::lock_guard<std::mutex> lock(mutex);
    auto [first, last] = index.equal_range(key);
    for (auto it = first; it != last; ++it)
        if (it->second->name() == name && it->second->text() == text)
            return it->second;
    files.emplace_back(std::move(name), std::move(text));
    index.emplace(key, &files.back());
    return &files.back();
}

std::string SourceSpan::fileName() const
{
    return file ? file->name() : std::string();
}

SourceSpan SourceSpan::to(const SourceSpan& last) const
{
    SourceSpan span = *this;
    if (!valid())
        return last;
    if (!last.valid())
        return span;
    span.endLine = last.endLine;
    span.endColumn = last.endColumn;
    return span;
}

std::string SourceSpan::toString() const
{
    std::string text = fileName();
    if (!valid())
        return text;
    // Gives "f:3:5-9" within one line and "f:3:5-4:2" across two.
    text += ':' + std::to_string(startLine) + ':' + std::to_string(startColumn) + '-';
    if (endLine != startLine)
        text += std::to_string(endLine) + ':';
    text += std::to_string(endColumn);
    return text;
}

} // namespace ScriptFront
