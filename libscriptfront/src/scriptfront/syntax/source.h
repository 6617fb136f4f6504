#pragma once
// Source files and spans. Every syntax node carries a SourceSpan pointing into an interned SourceFile.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ScriptFront {

// One file's text as the front end read it (converted to UTF-8, line endings kept). Source files are
// interned for the life of the process (identical name and text share one object), so a span stays
// printable whatever happens to the tree that holds it.
class SourceFile {
public:
    SourceFile(std::string name, std::string text);

    const std::string& name() const { return name_; }
    const std::string& text() const { return text_; }
    // The text of line `line` (1-based) without its line ending; empty when out of range.
    std::string_view line(uint32_t line) const;
    uint32_t lineCount() const { return static_cast<uint32_t>(lineStarts_.size()); }
    // The number of characters of line `line`.
    size_t lineCharacters(uint32_t line) const;
    // The byte offset in line(line) of its character with index `index` (from 0); the line's size past its
    // end. Both take time bounded by a constant, not by the line's length, so that every error of a long
    // line can be quoted.
    size_t lineByteOffset(uint32_t line, size_t index) const;

private:
    // Lines of more bytes than this keep the byte offset of every anchorSpacing-th character.
    static constexpr size_t anchorSpacing = 256;
    struct LongLine {
        size_t characters = 0;
        std::vector<uint32_t> anchors; // anchors[k]: the byte offset of character k * anchorSpacing
    };

    std::string name_;
    std::string text_;
    std::vector<uint32_t> lineStarts_;
    std::unordered_map<uint32_t, LongLine> longLines_;
};

// Whether `c` continues a UTF-8 character rather than starting one.
inline bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Returns the shared, never freed SourceFile for (name, text).
const SourceFile* internSourceFile(std::string name, std::string text);

// A source range: lines and columns are 1-based, columns count characters, the end column is the
// column of the last character (inclusive). A default span (no file) means "no location".
struct SourceSpan {
    const SourceFile* file = nullptr;
    uint32_t startLine = 0;
    uint32_t startColumn = 0;
    uint32_t endLine = 0;
    uint32_t endColumn = 0;

    bool valid() const { return startLine != 0; }
    std::string fileName() const;
    // The span from the start of this one to the end of `last`.
    SourceSpan to(const SourceSpan& last) const;
    // "file:line:col-col" or "file:line:col-line:col" (without a trailing colon).
    std::string toString() const;

    bool operator==(const SourceSpan&) const = default;
};

} // namespace ScriptFront
