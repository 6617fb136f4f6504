/*
 * Turns xdot text into maps from vertex names and edge ids to shapes. XDotParser walks the
 * statements, collects each attribute list into a name-to-value map and hands it to a handler,
 * which runs a fresh XDotAttributeParser over one value at a time and writes the result into the
 * member maps that the queries read. A failure travels up as false through the && chains and ends
 * the parse. The number readers themselves never fail: a missing number reads as 0, so damage
 * shows at the punctuation expected next, or through number_follows.
 */
#include "gui/xdot_parser.h"

#include <charconv>
#include <locale>
#include <string_view>
#include <system_error>

namespace Corvane::GUI {
namespace {

constexpr int end_of_input = std::char_traits<char>::eof();

bool is_xdot_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int char_code(char c)
{
    // The conversion keeps a byte above 127 distinct from the end-of-input value and makes it
    // comparable with what peek and get return; a plain signed char would come out negative.
    return std::char_traits<char>::to_int_type(c);
}

// The number at the start of the run in the classic form (std::from_chars follows no locale); 0 when
// the run does not start with one or its number is out of range.
template <class Number>
Number number_at_start(std::string const& run)
{
    char const* begin = run.data();
    char const* const end = begin + run.size();
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is dropped: "+2.5"
    // gives 2.5.
    if (begin != end && *begin == '+')
        ++begin;
    Number value{};
    return std::from_chars(begin, end, value).ec == std::errc() ? value : Number{};
}

void trim_value(std::string& text)
{
    std::locale const& classic = std::locale::classic();
    std::size_t begin = 0;
    while (begin < text.size() && std::isspace(text[begin], classic))
        ++begin;
    std::size_t end = text.size();
    while (end > begin && std::isspace(text[end - 1], classic))
        --end;
    text = text.substr(begin, end - begin);
}

template <class Value>
Value entry_or_default(std::map<unsigned, Value> const& map, unsigned key)
{
    // find() instead of operator[] keeps the queries const: asking for an unknown key adds no
    // empty entry.
    auto const found = map.find(key);
    return found == map.end() ? Value() : found->second;
}

} // namespace

namespace detail {

// own_stream_ is declared before stream, so it is already built when the reference binds to it.
// Copying is deleted because a copied reference would still point into the first object.
Parser::Parser(std::string const& text) : own_stream_(text), stream(own_stream_)
{}

Parser::Parser(std::istream& input) : stream(input)
{
    stream.imbue(std::locale::classic());
}

void Parser::clear_end_state()
{
    // Reading at the end sets eofbit, and get() sets failbit too; with these left on, tellg()
    // would return -1 and a later seekg() could not go back. badbit is kept, so a broken stream
    // goes on reading as ended.
    stream.clear(stream.rdstate() & ~(std::ios::eofbit | std::ios::failbit));
}

int Parser::peek_char()
{
    int const c = stream.peek();
    if (c == end_of_input)
        clear_end_state();
    return c;
}

int Parser::get_char()
{
    int const c = stream.get();
    if (c == end_of_input)
        clear_end_state();
    return c;
}

std::string Parser::parse_run(char const* characters)
{
    std::string_view const allowed(characters);
    std::string run;
    for (int c = peek_char(); c != end_of_input && allowed.find(static_cast<char>(c)) != std::string_view::npos;
         c = peek_char())
        run.push_back(static_cast<char>(get_char()));
    return run;
}

int Parser::peek_after_whitespace()
{
    auto const position = stream.tellg();
    skip_whitespace();
    int const c = peek_char();
    clear_end_state();
    stream.seekg(position);
    return c;
}

bool Parser::skip_whitespace()
{
    for (;;) {
        int const c = peek_char();
        // For a continuation just the backslash is consumed here; the line break after it goes as
        // an ordinary blank in the next round. A backslash before anything else stops the
        // skipping.
        if (is_xdot_blank(c) || (c == '\\' && (lookahead("\\\n") || lookahead("\\\r"))))
            get_char();
        else
            return true;
    }
}

bool Parser::expect_string(std::string const& text)
{
    if (text.empty())
        return true;
    if (at_end())
        return false;
    for (char const c : text) {
        if (peek_char() != char_code(c))
            return false;
        get_char();
    }
    return true;
}

bool Parser::lookahead(std::string const& text)
{
    auto const position = stream.tellg();
    bool const found = expect_string(text);
    clear_end_state();
    stream.seekg(position);
    return found;
}

bool Parser::parse_until(std::string const& delimiter, std::string& out)
{
    if (delimiter.empty())
        return true;
    for (;;) {
        int const c = peek_char();
        if (c == end_of_input)
            return false;
        // Comparing the first character spares a seek at most positions. lookahead restores the
        // position after a partial match, so overlapping starts are found: for " e " in two blanks
        // followed by "e ", the first blank goes to out and the second begins the match.
        if (c == char_code(delimiter.front()) && lookahead(delimiter))
            return expect_string(delimiter);
        out.push_back(static_cast<char>(get_char()));
    }
}

bool Parser::parse_integer(int& value)
{
    value = number_at_start<int>(parse_run("-0123456789"));
    return true;
}

bool Parser::parse_integer(unsigned& value)
{
    value = number_at_start<unsigned>(parse_run("0123456789"));
    return true;
}

bool XDotAttributeParser::parse_float(double& value)
{
    value = number_at_start<double>(parse_run("0123456789.-+eE"));
    return true;
}

bool XDotAttributeParser::number_follows()
{
    skip_whitespace();
    int const c = peek_char();
    return c != end_of_input && std::string_view("0123456789.-+").find(static_cast<char>(c)) != std::string_view::npos;
}

// x,y
bool XDotAttributeParser::parse_point(QPointF& point)
{
    double x = 0;
    double y = 0;
    parse_float(x);
    if (!expect_string(","))
        return false;
    parse_float(y);
    point = QPointF(x, y);
    return true;
}

// llx,lly,urx,ury
bool XDotAttributeParser::parse_rectangle(QRectF& rectangle)
{
    QPointF lower_left;
    QPointF upper_right;
    if (!parse_point(lower_left) || !expect_string(",") || !parse_point(upper_right))
        return false;
    // "0,0,100,50" gives x 0, y 50, width 100 and height -50.
    rectangle =
        QRectF(lower_left.x(), upper_right.y(), upper_right.x() - lower_left.x(), lower_left.y() - upper_right.y());
    return true;
}

bool XDotAttributeParser::parse_rectangle_attribute(QRectF& rectangle, std::string const& value)
{
    return XDotAttributeParser(value).parse_rectangle(rectangle);
}

void XDotAttributeParser::parse_floats(std::initializer_list<double*> values)
{
    for (double* const value : values) {
        skip_whitespace();
        parse_float(*value);
    }
}

// ... e cx cy rx ry ...
bool XDotAttributeParser::parse_draw_node_attribute(QSizeF& size)
{
    std::string skipped;
    // The blanks around the letter keep an "e" inside a colour or font name from matching, and the
    // case matters, since "E" is the filled ellipse. "c 7 -#000000 e 27 18 27 18" gives the size
    // 54 by 36.
    if (!parse_until(" e ", skipped))
        return false;
    double centre_x = 0;
    double centre_y = 0;
    double radius_x = 0;
    double radius_y = 0;
    parse_floats({&centre_x, &centre_y, &radius_x, &radius_y});
    size = QSizeF(2 * radius_x, 2 * radius_y);
    return true;
}

// ... B n x1 y1 ... xn yn ...
bool XDotAttributeParser::parse_draw_edge_attribute(QVector<QPointF>& points)
{
    std::string skipped;
    return parse_until(" B ", skipped) && parse_polygon(points);
}

// ... P n x1 y1 ... xn yn ...
bool XDotAttributeParser::parse_draw_edge_head_attribute(QPolygonF& polygon)
{
    std::string skipped;
    return parse_until(" P ", skipped) && parse_polygon(polygon);
}

// n x1 y1 ... xn yn: a count taken from the text allocates nothing; each point must be there.
bool XDotAttributeParser::parse_polygon(QVector<QPointF>& points)
{
    unsigned count = 0;
    parse_integer(count);
    skip_whitespace();
    for (unsigned i = 0; i < count; ++i) {
        double x = 0;
        double y = 0;
        // parse_float would turn a missing coordinate into 0, so its presence is tested first. "3
        // 0 0 5 5" fails at the third point, and the two points read before it stay in the vector.
        if (!number_follows())
            return false;
        parse_float(x);
        if (!number_follows())
            return false;
        parse_float(y);
        skip_whitespace();
        points.append(QPointF(x, y));
    }
    return true;
}

// F size n -font ... T x y j w n -text
bool XDotAttributeParser::parse_label_attribute(QRectF& rectangle)
{
    std::string skipped;
    unsigned font_size = 0;
    // There is no blank before the F because the font operation may open the value, whose leading
    // blanks trim_value has removed. The size is read as whole digits, so 14.5 counts as 14; the
    // search for " T " passes over the rest.
    if (!parse_until("F ", skipped))
        return false;
    parse_integer(font_size);
    if (!parse_until(" T ", skipped))
        return false;
    double x = 0;
    double y = 0;
    int justification = 0;
    double width = 0;
    parse_floats({&x, &y});
    skip_whitespace();
    parse_integer(justification);
    parse_floats({&width});
    // x is the text's anchor, and the offset moves it to the left edge: x 60, width 30 and
    // justification 0 give a box starting at 45.
    double const offset = justification == 0 ? -0.5 : justification == 1 ? -1.0 : 0.0;
    rectangle = QRectF(x + offset * width, y, width, font_size);
    return true;
}

} // namespace detail

using detail::XDotAttributeParser;

bool XDotParser::parse()
{
    return parse_graph();
}

// digraph G { statement* }   or   graph G { statement* }
bool XDotParser::parse_graph()
{
    skip_whitespace();
    // The two headers differ in their first letter, so on a "graph" text the first test fails
    // without consuming anything and the second starts at the right place.
    if (!expect_string("digraph G {") && !expect_string("graph G {"))
        return false;
    // At the end of the input this condition stays true, but parse_statement finds no "[" there
    // and returns false, which ends the loop.
    while (peek_char() != '}') {
        skip_whitespace();
        if (!parse_statement())
            return false;
        skip_whitespace();
    }
    // The closing brace completes the graph; text after it is not examined and does not affect the
    // result.
    get_char();
    skip_whitespace();
    return true;
}

// graph [...];   node [...];   edge [...];   n [...];   n -> m [...];   n -- m [...];
bool XDotParser::parse_statement()
{
    skip_whitespace();
    Attributes attributes;
    // The keywords are tested before a number is read. A graph statement must carry a bb attribute
    // or the whole parse fails, while node and edge defaults are checked for form and then
    // dropped.
    if (lookahead("graph")) {
        expect_string("graph");
        skip_whitespace();
        return parse_attributes(attributes) && handle_graph_attributes(attributes) && expect_string(";");
    }
    if (lookahead("node") || lookahead("edge")) {
        expect_string("node") || expect_string("edge");
        skip_whitespace();
        return parse_attributes(attributes) && expect_string(";");
    }
    int source = 0;
    // A statement that does not start with a number consumes nothing here and reads as 0; it then
    // fails in parse_attributes unless a "[" follows.
    parse_integer(source);
    skip_whitespace();
    if (lookahead("->") || lookahead("--")) {
        get_char();
        get_char();
        skip_whitespace();
        int target = 0;
        parse_integer(target);
        skip_whitespace();
        return parse_attributes(attributes) && handle_edge_attributes(source, target, attributes) && expect_string(";");
    }
    return parse_attributes(attributes) && handle_node_attributes(source, attributes) && expect_string(";");
}

// [name=value, name="value", ...]
bool XDotParser::parse_attributes(Attributes& attributes)
{
    if (!expect_string("[") || at_end())
        return false;
    for (;;) {
        if (peek_char() == ']') {
            get_char();
            return true;
        }
        std::string name;
        if (!parse_until("=", name))
            return false;
        std::string value;
        if (peek_char() == '"') {
            get_char();
            if (!parse_quoted_value(value))
                return false;
            if (peek_char() == ',')
                get_char();
        } else {
            // A closing bracket is left unread so that the check at the top of the outer loop sees
            // it; a comma is consumed, as it belongs to no value.
            for (int c = peek_char(); c != ']'; c = peek_char()) {
                if (c == end_of_input)
                    return false;
                get_char();
                if (c == ',')
                    break;
                value.push_back(static_cast<char>(c));
            }
        }
        std::string& entry = attributes[name];
        // A name that occurs twice in one list gets its values joined, not replaced: a=1,a=2 gives
        // "12".
        entry += value;
        trim_value(entry);
        skip_whitespace();
        if (at_end())
            return false;
    }
}

// The rest of a quoted value, after its opening quotation mark. A backslash before a quotation mark or
// a backslash makes a pair that is kept as it stands. The layout program escapes the quotation marks of
// texts but not their backslashes, so a text with a backslash before a quotation mark comes out with a
// pair of backslashes before a quotation mark that is part of the text: a quotation mark closes the value
// only where a "," or "]" follows it (after white space), as after every value the program writes.
bool XDotParser::parse_quoted_value(std::string& value)
{
    for (;;) {
        int const c = get_char();
        if (c == end_of_input)
            return false;
        if (c == '"') {
            int const next = peek_after_whitespace();
            if (next == ',' || next == ']' || next == end_of_input)
                return true;
        } else if (c == '\\' && (peek_char() == '"' || peek_char() == '\\')) {
            // Both characters are taken together, so an escaped quotation mark is not tested as a
            // closing one.
            value.push_back('\\');
            value.push_back(static_cast<char>(get_char()));
            continue;
        }
        // A backslash before a line break is kept in the value as well; skip_whitespace passes
        // over it later, when the numbers are read.
        value.push_back(static_cast<char>(c));
    }
}

bool XDotParser::handle_graph_attributes(Attributes const& attributes)
{
    auto const bb = attributes.find("bb");
    return bb != attributes.end() && XDotAttributeParser::parse_rectangle_attribute(bounding_box_, bb->second);
}

bool XDotParser::handle_node_attributes(int name, Attributes const& attributes)
{
    // Names are looked up as unsigned, so a name of -1 is stored under 4294967295.
    auto const key = static_cast<unsigned>(name);
    auto const pos = attributes.find("pos");
    if (pos == attributes.end() || !XDotAttributeParser(pos->second).parse_point(vertex_centers_[key]))
        return false;
    QSizeF& size = vertex_sizes_[key];
    auto const draw = attributes.find("_draw_");
    // The drawn ellipse takes precedence. If _draw_ is there but holds no " e " operation, the
    // vertex fails; width and height are consulted just when _draw_ is absent.
    if (draw != attributes.end())
        return XDotAttributeParser(draw->second).parse_draw_node_attribute(size);
    auto const height = attributes.find("height");
    auto const width = attributes.find("width");
    if (height == attributes.end() || width == attributes.end())
        return false;
    double w = 0;
    double h = 0;
    XDotAttributeParser(width->second).parse_float(w);
    XDotAttributeParser(height->second).parse_float(h);
    size = QSizeF(w, h);
    return true;
}

bool XDotParser::handle_edge_attributes(int, int, Attributes const& attributes)
{
    auto const draw = attributes.find("_draw_");
    auto const id = attributes.find("id");
    if (draw == attributes.end() || id == attributes.end())
        return false;
    unsigned key = 0;
    detail::Parser(id->second).parse_integer(key);
    // The id alone identifies the edge, so parallel edges between the same vertices stay apart.
    // Points are appended to the entry: two edges with the same id, or with ids that do not start
    // with a digit and so read as 0, would share one joined spline.
    if (!XDotAttributeParser(draw->second).parse_draw_edge_attribute(edge_splines_[key]))
        return false;
    // Label and arrow head may be absent, but one that is present must parse.
    auto const label = attributes.find("_ldraw_");
    if (label != attributes.end() && !XDotAttributeParser(label->second).parse_label_attribute(edge_label_rects_[key]))
        return false;
    auto const head = attributes.find("_hdraw_");
    return head == attributes.end() ||
           XDotAttributeParser(head->second).parse_draw_edge_head_attribute(edge_arrow_heads_[key]);
}

QPointF XDotParser::vertex_center(unsigned name) const
{
    return entry_or_default(vertex_centers_, name);
}

QSizeF XDotParser::vertex_size(unsigned name) const
{
    return entry_or_default(vertex_sizes_, name);
}

QPolygonF XDotParser::edge_arrow_head(unsigned id) const
{
    return entry_or_default(edge_arrow_heads_, id);
}

QVector<QPointF> XDotParser::edge_painter_path(unsigned id) const
{
    return entry_or_default(edge_splines_, id);
}

QRectF XDotParser::edge_label_rect(unsigned id) const
{
    return entry_or_default(edge_label_rects_, id);
}

} // namespace Corvane::GUI
