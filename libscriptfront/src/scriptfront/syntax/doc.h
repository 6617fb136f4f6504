#pragma once
// The document printer every front-end stage prints with: a document is text with optional line breaks
// that a group takes either all flat (as blanks) or all broken, decided by the line length and the ribbon
// width (the most non-indentation characters on one line).
#include <memory>
#include <string>
#include <vector>

namespace ScriptFront {

class Doc {
public:
    static constexpr int defaultLineLength = 100;
    static constexpr double defaultRibbonsPerLine = 1.5;

    Doc(); // the empty document
    Doc(std::string text); // NOLINT: text without line breaks
    Doc(const char* text); // NOLINT

    static Doc line(); // a blank, or a line break when the enclosing group does not fit
    static Doc softLine(); // nothing, or a line break when the enclosing group does not fit
    static Doc hardLine(); // always a line break (forces enclosing groups to break)

    Doc operator+(const Doc& other) const; // side by side
    Doc& operator+=(const Doc& other);
    Doc nest(int indent) const; // indents line breaks inside by `indent`
    Doc group() const; // flat when it fits, broken otherwise
    bool isEmpty() const;

    // Lays the document out; `ribbonsPerLine` limits the non-indentation width to lineLength / ribbons.
    std::string render(int lineLength = defaultLineLength, double ribbonsPerLine = defaultRibbonsPerLine) const;
    // All on one line: every optional line break is flat.
    std::string renderFlat() const;

    struct Node;

private:
    explicit Doc(std::shared_ptr<const Node> node);
    std::shared_ptr<const Node> node_;
};

Doc operator+(const char* text, const Doc& doc);

// a <+> b: side by side with one blank (no blank when either is empty).
Doc spaced(const Doc& a, const Doc& b);
// Items joined by `separator`.
Doc join(const std::vector<Doc>& items, const Doc& separator);
// "a, b, c" where each ", " may break into a new line.
Doc commaList(const std::vector<Doc>& items);
// open, items separated by commas, close; grouped and nested so a long list breaks one item per line.
Doc bracketList(const char* open, const std::vector<Doc>& items, const char* close);

} // namespace ScriptFront
