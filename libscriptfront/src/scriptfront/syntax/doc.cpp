/*
 * Builds immutable, shared trees of layout nodes and turns them into text. The combinators only
 * record structure: joining, nesting and grouping wrap existing nodes in a new one. Nothing is
 * measured until a render walks the tree with an explicit stack, choosing flat or broken for a
 * group when it reaches it, from the column at that point. That choice looks ahead through the
 * group and the items still pending on the stack. Empty documents vanish as the tree is built, and
 * the list helpers at the end are made from the same combinators.
 */
#include "scriptfront/syntax/doc.h"

#include <algorithm>

namespace ScriptFront {

// Which fields count depends on `kind`: `text` for Text, `indent` for Nest, both children for
// Concat, and `left` alone for Nest and Group. Nodes are shared between documents, so they must
// not change once a Doc holds them.
struct Doc::Node {
    enum class Kind : unsigned char { Empty, Text, Line, SoftLine, HardLine, Concat, Nest, Group };
    Kind kind = Kind::Empty;
    std::string text;
    int indent = 0;
    std::shared_ptr<const Node> left, right;
};

namespace {

using NodePtr = std::shared_ptr<const Doc::Node>;
using DocKind = Doc::Node::Kind;

NodePtr makeNode(DocKind kind)
{
    auto node = std::make_shared<Doc::Node>();
    node->kind = kind;
    return node;
}

const NodePtr& emptyNode()
{
    static const NodePtr node = makeNode(DocKind::Empty);
    return node;
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so "é" takes two bytes but
// one column.
int textWidth(const std::string& text)
{
    int width = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++width;
    return width;
}

// The node pointer doesn't own; the root held by the rendering Doc keeps the tree alive.
struct Item {
    int indent;
    bool flat;
    const Doc::Node* node;
};

// Whether `first`, then the pending items `rest` (the next one last), fit in `remaining` characters up to
// the next line break of a broken group. `scratch` is working space kept across calls.
bool fits(int remaining, Item first, const std::vector<Item>& rest, std::vector<Item>& scratch)
{
    scratch.clear();
    scratch.push_back(first);
    // `rest` is read from its end downwards without popping, since the caller still has to lay
    // those items out.
    size_t next = rest.size();
    while (remaining >= 0) {
        if (scratch.empty()) {
            if (next == 0)
                return true;
            scratch.push_back(rest[--next]);
        }
        Item item = scratch.back();
        scratch.pop_back();
        const Doc::Node* node = item.node;
        switch (node->kind) {
        case DocKind::Empty: break;
        case DocKind::Text: remaining -= textWidth(node->text); break;
        case DocKind::Line:
            if (!item.flat)
                return true;
            remaining -= 1;
            break;
        case DocKind::SoftLine:
            if (!item.flat)
                return true;
            break;
        // A hard line inside the candidate group rules out flat layout; in the broken items after
        // it, it ends the line and the text fits.
        case DocKind::HardLine: return !item.flat;
        case DocKind::Concat:
            scratch.push_back({item.indent, item.flat, node->right.get()});
            scratch.push_back({item.indent, item.flat, node->left.get()});
            break;
        case DocKind::Nest: scratch.push_back({item.indent + node->indent, item.flat, node->left.get()}); break;
        // A group among the pending items counts as broken here, so its first optional break ends
        // the check.
        case DocKind::Group: scratch.push_back({item.indent, item.flat, node->left.get()}); break;
        }
    }
    return false;
}

std::string layout(const Doc::Node* root, int lineLength, int ribbon, bool allFlat)
{
    std::string out;
    int column = 0;
    std::vector<Item> stack{{0, allFlat, root}};
    std::vector<Item> scratch;
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        const Doc::Node* node = item.node;
        switch (node->kind) {
        case DocKind::Empty: break;
        case DocKind::Text:
            out += node->text;
            column += textWidth(node->text);
            break;
        case DocKind::Line:
        case DocKind::SoftLine:
            if (item.flat) {
                if (node->kind == DocKind::Line) {
                    out += ' ';
                    ++column;
                }
                break;
            }
            [[fallthrough]];
        case DocKind::HardLine:
            // Drops blanks before the break, including the indentation of a line that got no text.
            while (!out.empty() && out.back() == ' ')
                out.pop_back();
            out += '\n';
            out.append(static_cast<size_t>(item.indent), ' ');
            column = item.indent;
            break;
        case DocKind::Concat:
            // Right goes first so that left is popped and written first.
            stack.push_back({item.indent, item.flat, node->right.get()});
            stack.push_back({item.indent, item.flat, node->left.get()});
            break;
        case DocKind::Nest: stack.push_back({item.indent + node->indent, item.flat, node->left.get()}); break;
        case DocKind::Group: {
            if (item.flat) {
                stack.push_back({item.indent, true, node->left.get()});
                break;
            }
            // With line length 100, ribbon 66, indent 4 and column 30, this is min(70, 66 - 26) =
            // 40 characters.
            int remaining = std::min(lineLength - column, ribbon - (column - item.indent));
            // Only the rest of the current line matters: the group flat, then what follows it up to a break.
            bool flat = fits(remaining, {item.indent, true, node->left.get()}, stack, scratch);
            stack.push_back({item.indent, flat, node->left.get()});
            break;
        }
        }
    }
    return out;
}

} // namespace

Doc::Doc() : node_(emptyNode())
{}

Doc::Doc(std::string text)
{
    if (text.empty()) {
        // Empty text must be the Empty kind, because `isEmpty` looks only at the kind.
        node_ = emptyNode();
        return;
    }
    auto node = std::make_shared<Node>();
    node->kind = DocKind::Text;
    node->text = std::move(text);
    node_ = std::move(node);
}

Doc::Doc(const char* text) : Doc(std::string(text))
{}

Doc::Doc(std::shared_ptr<const Node> node) : node_(std::move(node))
{}

Doc Doc::line()
{
    static const NodePtr node = makeNode(DocKind::Line);
    return Doc(node);
}

Doc Doc::softLine()
{
    static const NodePtr node = makeNode(DocKind::SoftLine);
    return Doc(node);
}

Doc Doc::hardLine()
{
    static const NodePtr node = makeNode(DocKind::HardLine);
    return Doc(node);
}

bool Doc::isEmpty() const
{
    return node_->kind == DocKind::Empty;
}

Doc Doc::operator+(const Doc& other) const
{
    if (isEmpty())
        return other;
    if (other.isEmpty())
        return *this;
    // Short texts side by side become one text: fewer nodes to build and to lay out.
    if (node_->kind == DocKind::Text && other.node_->kind == DocKind::Text &&
        node_->text.size() + other.node_->text.size() <= 48)
        return Doc(node_->text + other.node_->text);
    auto node = std::make_shared<Node>();
    node->kind = DocKind::Concat;
    node->left = node_;
    node->right = other.node_;
    return Doc(std::move(node));
}

Doc& Doc::operator+=(const Doc& other)
{
    // Builds a new node, so other documents sharing the old one keep their content.
    return *this = *this + other;
}

Doc Doc::nest(int indent) const
{
    if (isEmpty())
        return *this;
    auto node = std::make_shared<Node>();
    node->kind = DocKind::Nest;
    node->indent = indent;
    node->left = node_;
    return Doc(std::move(node));
}

Doc Doc::group() const
{
    if (isEmpty())
        return *this;
    auto node = std::make_shared<Node>();
    node->kind = DocKind::Group;
    node->left = node_;
    return Doc(std::move(node));
}

std::string Doc::render(int lineLength, double ribbonsPerLine) const
{
    // The defaults give 100 / 1.5, cut to 66. A ratio of zero or less lifts the ribbon limit.
    // `lineLength` must not be negative, as `std::clamp` needs its lower bound not above the
    // upper.
    int ribbon = ribbonsPerLine > 0 ? static_cast<int>(lineLength / ribbonsPerLine) : lineLength;
    return layout(node_.get(), lineLength, std::clamp(ribbon, 0, lineLength), false);
}

std::string Doc::renderFlat() const
{
    // The widths are unused: everything starts flat, so no group is measured. Hard lines still
    // break.
    return layout(node_.get(), 0, 0, true);
}

Doc operator+(const char* text, const Doc& doc)
{
    return Doc(text) + doc;
}

Doc spaced(const Doc& a, const Doc& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a + " " + b;
}

Doc join(const std::vector<Doc>& items, const Doc& separator)
{
    Doc result;
    for (size_t i = 0; i < items.size(); ++i) {
        // Empty items keep their separators: a, empty, b joined by "," gives "a,,b".
        if (i)
            result += separator;
        result += items[i];
    }
    return result;
}

Doc commaList(const std::vector<Doc>& items)
{
    return join(items, Doc(",") + Doc::line());
}

Doc bracketList(const char* open, const std::vector<Doc>& items, const char* close)
{
    // Nesting by the length of `open` lines broken items up under the first when the bracket
    // starts at the current indentation: "(a," is followed by " b)". No items gives just the
    // brackets.
    return (Doc(open) + commaList(items).nest(static_cast<int>(std::string(open).size())) + close).group();
}

} // namespace ScriptFront
