#pragma once

// Reads the xdot text that the graph layout program prints for the DOT text of a graph window and
// keeps what the windows draw: the graph's bounding box, the centre and size of each vertex, and for
// each edge its spline, its arrow head and the box of its label. It accepts the part of the DOT
// language that the layout program writes for graphs whose vertices are named by integers and whose
// edges carry an integer id attribute; it is not a general DOT parser (no subgraphs, no edge chains,
// no HTML labels). Coordinates stay in the layout program's points, with y growing upwards.
//
// The text comes from another program and is untrusted: damage gives a false parse(), never a crash,
// and memory stays proportional to the text. Numbers are read in the classic "C" form whatever the
// user's locale.

#include <initializer_list>
#include <istream>
#include <map>
#include <sstream>
#include <string>

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QVector>

namespace Corvane::GUI {

namespace detail {

// A character scanner over a text or over the caller's stream, with one character of look-ahead and
// short keyword tests that save and restore the stream's position. The end of the input is never an
// error state of the stream: every operation may be called again after it.
class Parser {
public:
    // Scans its own copy of the text.
    explicit Parser(std::string const& text);
    // Scans the caller's stream, which must outlive the scanner and be able to seek; the classic
    // "C" locale is imbued into it.
    explicit Parser(std::istream& input);
    Parser(Parser const&) = delete;
    Parser& operator=(Parser const&) = delete;
    virtual ~Parser() = default;

    // Skips blanks, tabs, line feeds and carriage returns, and line continuations (a backslash
    // directly followed by a line feed or carriage return). Always true.
    bool skip_whitespace();
    // Consumes the text character by character; false at the first mismatch (the matched prefix
    // stays consumed) or at the end of the input. True for the empty text.
    bool expect_string(std::string const& text);
    // Whether the text follows; consumes nothing.
    bool lookahead(std::string const& text);
    // Appends characters to `out` until `delimiter` follows, then consumes the delimiter; false
    // when the input ends first.
    bool parse_until(std::string const& delimiter, std::string& out);
    // The longest run of "-" and digits, converted in base 10; a run that is not a number in range
    // reads as 0, a run with a number before other characters as that number. Always true.
    bool parse_integer(int& value);
    // The same with digits only.
    bool parse_integer(unsigned& value);

protected:
    // The next character, or EOF at the end of the input.
    int peek_char();
    // Consumes and returns the next character, or EOF at the end of the input.
    int get_char();
    bool at_end() { return peek_char() == std::char_traits<char>::eof(); }
    // The longest run of characters from `characters`, consumed.
    std::string parse_run(char const* characters);
    // The next character after white space, or EOF; consumes nothing.
    int peek_after_whitespace();

private:
    // Clears the end-of-input state so that positions can be taken and restored.
    void clear_end_state();

    std::istringstream own_stream_;

protected:
    std::istream& stream;
};

// Reads the numbers, points and drawing operations of one attribute value. Constructed over a copy of
// the value; each reader skips to the first operation of its kind and ignores all others.
class XDotAttributeParser : public Parser {
public:
    explicit XDotAttributeParser(std::string const& value) : Parser(value) {}

    // The longest run of digits, ".", "-", "+", "e" and "E", read as the decimal number at its start
    // (sign, fraction and exponent optional); a run that does not start with one reads as 0.
    // Always true.
    bool parse_float(double& value);
    // x,y with no white space around the comma. False when the comma is missing.
    bool parse_point(QPointF& point);
    // llx,lly,urx,ury, stored with x = llx, y = ury, width = urx - llx and height = lly - ury (the
    // top edge in layout coordinates, and a negative height).
    bool parse_rectangle(QRectF& rectangle);
    // parse_rectangle over another value.
    static bool parse_rectangle_attribute(QRectF& rectangle, std::string const& value);
    // The size of the first unfilled ellipse "e cx cy rx ry": (2 rx, 2 ry).
    bool parse_draw_node_attribute(QSizeF& size);
    // The control points of the first unfilled B-spline "B n x1 y1 ... xn yn", appended.
    bool parse_draw_edge_attribute(QVector<QPointF>& points);
    // The points of the first filled polygon "P n x1 y1 ... xn yn".
    bool parse_draw_edge_head_attribute(QPolygonF& polygon);
    // The box of the first text "T x y j w n -text" in the first font "F size n -name":
    // (x + f w, y, w, size), f = -0.5 for centred text (j 0), -1 for right-aligned (j 1), else 0.
    bool parse_label_attribute(QRectF& rectangle);

private:
    // A count, then that many points; false when the points run out before the count.
    bool parse_polygon(QVector<QPointF>& points);
    // Whether a number starts at the current position (after white space).
    bool number_follows();
    // Numbers separated by white space.
    void parse_floats(std::initializer_list<double*> values);
};

} // namespace detail

// The layout of one graph as the layout program wrote it. Build it over the text, call parse() once,
// then ask. Vertex names are the integers that start vertex statements; edge keys are the values of
// the edges' id attributes. Queries for a name or id that the text lacks give empty values.
// Not shared between threads while parsing; the queries are const.
class XDotParser : private detail::Parser {
public:
    explicit XDotParser(std::string const& text) : detail::Parser(text) {}
    explicit XDotParser(std::istream& input) : detail::Parser(input) {}

    // Parses the whole graph; true on success. On failure the maps hold what was read before.
    bool parse();

    QRectF graph_bounding_box() const { return bounding_box_; }
    QPointF vertex_center(unsigned name) const;
    QSizeF vertex_size(unsigned name) const;
    QPolygonF edge_arrow_head(unsigned id) const;
    QVector<QPointF> edge_painter_path(unsigned id) const;
    QRectF edge_label_rect(unsigned id) const;

private:
    using Attributes = std::map<std::string, std::string>;

    bool parse_graph();
    bool parse_statement();
    bool parse_attributes(Attributes& attributes);
    bool parse_quoted_value(std::string& value);
    bool handle_graph_attributes(Attributes const& attributes);
    bool handle_node_attributes(int name, Attributes const& attributes);
    bool handle_edge_attributes(int source, int target, Attributes const& attributes);

    QRectF bounding_box_;
    std::map<unsigned, QPointF> vertex_centers_;
    std::map<unsigned, QSizeF> vertex_sizes_;
    std::map<unsigned, QPolygonF> edge_arrow_heads_;
    std::map<unsigned, QVector<QPointF>> edge_splines_;
    std::map<unsigned, QRectF> edge_label_rects_;
};

} // namespace Corvane::GUI
