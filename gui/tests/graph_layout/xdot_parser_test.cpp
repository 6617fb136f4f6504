// The xdot parser: literal texts for each rule, the texts that dot 2.43 wrote, numbers under a locale
// with a decimal comma, and damaged texts.
#include <clocale>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/xdot_parser.h"
#include "layout_fixtures.h"
#include "random_cases.h"

namespace Corvane::GUI {
namespace {

using Testing::read_fixture;

// A graph with the given statements after a graph statement with bb "0,0,62,124".
std::string graph_with(std::string const& statements)
{
    // The closing brace and the line break are the last two characters, which the case "missing
    // closing brace" relies on when it cuts them off.
    return "digraph G {\n\tgraph [bb=\"0,0,62,124\"];\n" + statements + "}\n";
}

std::string vertex_with(std::string const& attributes)
{
    // The statement is for vertex 0, the number that the checks ask for.
    return graph_with("\t0\t[" + attributes + "];\n");
}

std::string edge_with(std::string const& attributes)
{
    // The edge runs from 0 to 1 but has the id 5, and the checks ask for 5: an edge is found by
    // its id, not by its ends or its position. Its spline is (1,2), (3,4), (5,6), (7,8).
    return graph_with("\t0 -> 1\t[_draw_=\"c 7 -#000000 B 4 1 2 3 4 5 6 7 8 \",id=5," + attributes + "];\n");
}

std::string label_with(std::string const& text)
{
    // The caller's text holds x, y, alignment, width, character count and the characters after a
    // minus sign. The 14 from the font operation becomes the height of the label's box.
    return edge_with("_ldraw_=\"F 14 7 -Courier c 7 -#000000 T " + text + " \"");
}

TEST(XDotParser, LiteralTexts)
{
    struct Case {
        char const* what;
        std::string text;
        bool parses;
        // Left empty where only the result of parse() matters.
        std::function<void(XDotParser const&)> check;
    };
    // The box is captured by value because the check runs long after this call returned. The
    // alignment decides its left edge: for x 99.5 and width 24 it is 87.5 when centred (-1/2
    // width), 99.5 when left-aligned and 75.5 when right-aligned.
    auto const label_box = [](QRectF const& box) {
        return [box](XDotParser const& parser) { EXPECT_EQ(parser.edge_label_rect(5), box); };
    };
    // The cases go from the header to damaged ends. In the second escaped label two backslashes
    // stand before a quotation mark: the first belongs to the label, the second escapes the mark,
    // so the value must not end there.
    std::vector<Case> const cases{
        {"digraph header, then the brace", "digraph G {}", true, {}},
        {"graph header, then the brace", "graph G {}", true, {}},
        {"another graph name", "digraph H {}", false, {}},
        {"no blank before the brace", "digraph G{}", false, {}},
        {"a body of white space only", "digraph G {  \n\t}", false, {}},
        {"text after the closing brace", "digraph G {} anything", true, {}},
        {"graph statement without bb", "digraph G {\n\tgraph [dpi=96];\n}\n", false, {}},
        {"bb", graph_with(""), true,
         [](XDotParser const& parser) { EXPECT_EQ(parser.graph_bounding_box(), QRectF(0, 124, 62, -124)); }},
        {"bb with an exponent and a plus sign", "digraph G {graph [bb=\"0,0,1.562e+05,+129.87\"];}", true,
         [](XDotParser const& parser) { EXPECT_EQ(parser.graph_bounding_box(), QRectF(0, 129.87, 156200, -129.87)); }},
        {"bb without commas", "digraph G {graph [bb=\"0 0 62 124\"];}", false, {}},
        {"vertex drawn as an ellipse", vertex_with("_draw_=\"c 7 -#000000 e 27 18 27 18 \",pos=\"27,18\""), true,
         [](XDotParser const& parser) {
             EXPECT_EQ(parser.vertex_center(0), QPointF(27, 18));
             // An ellipse is given by its centre and its radii, so 27 and 18 are doubled. Without
             // _draw_ the width and height attributes are taken as they stand, as the next case
             // shows.
             EXPECT_EQ(parser.vertex_size(0), QSizeF(54, 36));
         }},
        {"vertex without _draw_", vertex_with("height=0.5,pos=\"27,18\",width=0.75"), true,
         [](XDotParser const& parser) { EXPECT_EQ(parser.vertex_size(0), QSizeF(0.75, 0.5)); }},
        {"vertex without _draw_ or width", vertex_with("height=0.5,pos=\"27,18\""), false, {}},
        {"vertex without pos", vertex_with("height=0.5,width=0.75"), false, {}},
        {"vertex pos without a comma", vertex_with("height=0.5,pos=\"27 18\",width=0.75"), false, {}},
        {"edge without _hdraw_ and _ldraw_", edge_with("pos=\"1,2\""), true,
         [](XDotParser const& parser) {
             // These come from the statement that edge_with() writes. Arrow head and label are
             // optional: leaving them out gives empty values and not a failed parse.
             EXPECT_EQ(parser.edge_painter_path(5), QVector<QPointF>({{1, 2}, {3, 4}, {5, 6}, {7, 8}}));
             EXPECT_TRUE(parser.edge_arrow_head(5).isEmpty());
             EXPECT_EQ(parser.edge_label_rect(5), QRectF());
         }},
        {"edge with an arrow head",
         edge_with("_hdraw_=\"S 5 -solid c 7 -#000000 C 7 -#000000 P 3 21.5 46.18 18 36.18 14.5 46.18 \""), true,
         [](XDotParser const& parser) {
             EXPECT_EQ(parser.edge_arrow_head(5), QPolygonF({{21.5, 46.18}, {18, 36.18}, {14.5, 46.18}}));
         }},
        {"centred label", label_with("99.5 126.8 0 24 1 -a"), true, label_box(QRectF(87.5, 126.8, 24, 14))},
        {"left-aligned label", label_with("99.5 126.8 -1 24 1 -a"), true, label_box(QRectF(99.5, 126.8, 24, 14))},
        {"right-aligned label", label_with("99.5 126.8 1 24 1 -a"), true, label_box(QRectF(75.5, 126.8, 24, 14))},
        {"label with escaped quotation marks", label_with("50.5 57.8 0 47 7 -c.\\\"x\\y\\\""), true,
         label_box(QRectF(27, 57.8, 47, 14))},
        {"label with a backslash before a quotation mark", label_with("50.5 57.8 0 47 7 -c.\\\"a\\\\\"\\\""), true,
         label_box(QRectF(27, 57.8, 47, 14))},
        {"edge without id", graph_with("\t0 -> 1\t[_draw_=\"c 7 -#000000 B 1 1 2 \"];\n"), false, {}},
        {"edge without a spline", graph_with("\t0 -> 1\t[_draw_=\"c 7 -#000000 e 1 2 3 4 \",id=5];\n"), false, {}},
        {"line continuation between two numbers",
         graph_with("\t0 -> 1\t[_draw_=\"c 7 -#000000 B 4 1 2 3 4 5 \\\n6 7 8 \",\n\t\tid=5];\n"), true,
         [](XDotParser const& parser) {
             // The same four points as without the line break: a backslash and a line feed count
             // as blank space between numbers.
             EXPECT_EQ(parser.edge_painter_path(5), QVector<QPointF>({{1, 2}, {3, 4}, {5, 6}, {7, 8}}));
         }},
        {"what dot writes around the brackets",
         graph_with("\tnode [fontname=Courier,\n\t\tshape=circle\n\t];\n\tedge [fontsize=12\n\t];\n"
                    "\t3\t[height=0.5,\n\t\tpos=\"4,5\",\n\t\twidth=1\n\t];\n"),
         true, [](XDotParser const& parser) { EXPECT_EQ(parser.vertex_center(3), QPointF(4, 5)); }},
        {"a blank before the semicolon", graph_with("\t0\t[height=0.5,pos=\"27,18\",width=0.75] ;\n"), false, {}},
        {"spline with fewer points than its count",
         graph_with("\t0 -> 1\t[_draw_=\"B 4294967295 1 2 3 4 \",id=5];\n"),
         false,
         {}},
        {"unterminated quoted value", "digraph G {graph [bb=\"0,0,62,124", false, {}},
        {"unterminated attribute list", "digraph G {graph [bb=1", false, {}},
        {"missing closing brace", graph_with("").substr(0, graph_with("").size() - 2), false, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        XDotParser parser(c.text);
        // Fatal, as asking a parser for values after an unexpected result would only add
        // misleading failures.
        ASSERT_EQ(parser.parse(), c.parses);
        if (c.check)
            c.check(parser);
    }
}

TEST(XDotParser, ScannerOperations)
{
    detail::Parser scanner(" \t\\\n\r\nabc\\x 12-3 4294967296 -");
    // One call takes the blank, the tab, the backslash with its line feed, and the carriage return
    // with the line feed after it.
    EXPECT_TRUE(scanner.skip_whitespace());
    // Only looks: the next call still starts at the a.
    EXPECT_TRUE(scanner.lookahead("abc"));
    EXPECT_FALSE(scanner.expect_string("abd")); // leaves "ab" consumed
    EXPECT_TRUE(scanner.expect_string("c"));
    EXPECT_TRUE(scanner.skip_whitespace()); // a backslash before another character stays
    EXPECT_TRUE(scanner.expect_string("\\x"));
    scanner.skip_whitespace();
    int signed_number = 0;
    // Starts at 7 so that the 0 expected below has to be written by the parser and cannot be a
    // leftover.
    unsigned number = 7;
    scanner.parse_integer(signed_number); // "12-3": the number at the start
    EXPECT_EQ(signed_number, 12);
    scanner.skip_whitespace();
    // 4294967296 is one more than the largest 32-bit unsigned number. The result is 0, neither the
    // old 7 nor the largest value that fits.
    scanner.parse_integer(number); // out of range
    EXPECT_EQ(number, 0u);
    scanner.skip_whitespace();
    signed_number = 7;
    scanner.parse_integer(signed_number); // "-": no number
    EXPECT_EQ(signed_number, 0);
    std::string rest;
    // A delimiter that never comes is reported as a failure instead of passing the rest of the
    // text off as a value.
    EXPECT_FALSE(scanner.parse_until(";", rest));
    EXPECT_FALSE(scanner.expect_string("x"));
    // The empty string matches anywhere, even where the call before found nothing.
    EXPECT_TRUE(scanner.expect_string(""));

    std::string skipped;
    detail::Parser until("name=value");
    // The text before the delimiter goes to skipped, and the delimiter itself is consumed, so the
    // scanner then stands at "value".
    EXPECT_TRUE(until.parse_until("=", skipped));
    EXPECT_EQ(skipped, "name");
    EXPECT_TRUE(until.lookahead("value"));

    double value = 1;
    detail::XDotAttributeParser numbers("x -.5 7e");
    // Overwrites the 1 with 0 and leaves the x where it is, so that expect_string can take it
    // next.
    numbers.parse_float(value); // no number
    EXPECT_EQ(value, 0);
    numbers.expect_string("x ");
    // A number may start with its decimal point, here after a minus sign.
    numbers.parse_float(value);
    EXPECT_EQ(value, -0.5);
    numbers.skip_whitespace();
    numbers.parse_float(value); // an exponent without digits is not one
    EXPECT_EQ(value, 7);
}

// Checks what every layout that dot wrote for the graph windows has.
void expect_complete_layout(XDotParser const& parser, unsigned vertices, unsigned edges)
{
    // The box has a negative height, so top() is its larger y; the comparisons of y below follow
    // from that.
    QRectF const box = parser.graph_bounding_box();
    for (unsigned v = 0; v < vertices; ++v) {
        SCOPED_TRACE(v);
        QPointF const centre = parser.vertex_center(v);
        EXPECT_TRUE(centre.x() >= box.left() && centre.x() <= box.right());
        EXPECT_TRUE(centre.y() <= box.top() && centre.y() >= box.bottom());
        // 36 points are half an inch, the smallest width a node of the graph windows has here.
        EXPECT_GE(parser.vertex_size(v).width(), 36);
    }
    // Vertices and edges are asked for by the numbers from 0 on, so a gap in the ids of the text
    // would show as an empty spline.
    for (unsigned e = 0; e < edges; ++e) {
        SCOPED_TRACE(e);
        auto const points = parser.edge_painter_path(e);
        EXPECT_GE(points.size(), 4);
        // One starting point and three points for each cubic curve.
        EXPECT_EQ(points.size() % 3, 1);
        EXPECT_EQ(parser.edge_arrow_head(e).size(), 3);
        EXPECT_GT(parser.edge_label_rect(e).width(), 0);
    }
}

TEST(XDotParser, WhatDotWrote)
{
    XDotParser machine(read_fixture("machine.xdot"));
    ASSERT_TRUE(machine.parse());
    // dot's bb has the lower left and the upper right corner. The rectangle starts at the upper
    // edge, y 121, and reaches down with a negative height.
    EXPECT_EQ(machine.graph_bounding_box(), QRectF(0, 121, 36, -121));
    EXPECT_EQ(machine.vertex_center(0), QPointF(18, 103));
    EXPECT_EQ(machine.vertex_center(1), QPointF(18, 18));
    EXPECT_EQ(machine.vertex_size(0), QSizeF(36, 36));
    EXPECT_EQ(machine.vertex_size(1), QSizeF(36, 36));
    EXPECT_EQ(machine.edge_painter_path(0), QVector<QPointF>({{18, 84.8}, {18, 73.67}, {18, 58.94}, {18, 46.24}}));
    EXPECT_EQ(machine.edge_arrow_head(0), QPolygonF({{21.5, 46.18}, {18, 36.18}, {14.5, 46.18}}));
    EXPECT_EQ(machine.edge_label_rect(0), QRectF(18, 57.4, 8, 12));
    // A vertex that does not occur gives an empty size, so a caller may ask for any number without
    // knowing what was parsed.
    EXPECT_EQ(machine.vertex_size(2), QSizeF()); // not in the text

    XDotParser plaintext(read_fixture("plaintext.xdot"));
    ASSERT_TRUE(plaintext.parse());
    EXPECT_EQ(plaintext.graph_bounding_box(), QRectF(0, 108, 54, -108));
    EXPECT_EQ(plaintext.vertex_center(0), QPointF(27, 90));
    // These sizes are in inches, unlike the points of the drawn circles above: 0.75 * 72 = 54 is
    // the width of the whole box.
    EXPECT_EQ(plaintext.vertex_size(0), QSizeF(0.75, 0.5));
    EXPECT_EQ(plaintext.vertex_size(1), QSizeF(0.75, 0.5));
    EXPECT_EQ(plaintext.edge_painter_path(0).size(), 4);
    // The communication graph is undirected, so its edges end without arrow heads.
    EXPECT_TRUE(plaintext.edge_arrow_head(0).isEmpty());
    EXPECT_EQ(plaintext.edge_label_rect(0), QRectF());

    // Long values broken over lines between two numbers; read from a stream.
    std::istringstream forty_text(read_fixture("forty.xdot"));
    // Guards the purpose of this part: a fixture written anew without broken lines would pass
    // while testing nothing about them. Calling str() copies the text and does not move the
    // stream's reading position.
    ASSERT_NE(forty_text.str().find("\\\n"), std::string::npos);
    XDotParser forty(forty_text);
    ASSERT_TRUE(forty.parse());
    expect_complete_layout(forty, 40, 120);

    XDotParser escaped(read_fixture("escaped.xdot"));
    ASSERT_TRUE(escaped.parse());
    expect_complete_layout(escaped, 2, 2);
    // Equal widths for both edges, whose labels hold the escaped characters: a label cut short at
    // an escape would lose its rectangle or the rest of the edge.
    EXPECT_EQ(escaped.edge_label_rect(0).width(), 53);
    EXPECT_EQ(escaped.edge_label_rect(1).width(), 53);
}

TEST(XDotParser, NumbersIgnoreTheLocale)
{
    std::string const previous = std::setlocale(LC_ALL, nullptr);
    // If the locale is not installed, setlocale returns null and changes nothing, so leaving the
    // test here needs no clean-up.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "tools/setup generates de_DE.UTF-8";
    // Shows that the locale is in force: strtod stops at the point and gives 27, so a parser that
    // relied on it would fail the checks below.
    EXPECT_EQ(std::strtod("27.5", nullptr), 27); // the C library now reads a decimal comma
    double value = 0;
    detail::XDotAttributeParser("27.5").parse_float(value);
    EXPECT_EQ(value, 27.5);
    XDotParser machine(read_fixture("machine.xdot"));
    EXPECT_TRUE(machine.parse());
    EXPECT_EQ(machine.edge_label_rect(0), QRectF(18, 57.4, 8, 12));
    // The checks since the change are not fatal, so this line is reached even when one fails and
    // the following tests get their locale back.
    std::setlocale(LC_ALL, previous.c_str());
}

// Damage of every kind at random places of texts that dot wrote: the parser answers, reads no byte
// outside the text (the sanitizer build watches) and keeps no more points than the text has numbers.
TEST(XDotParser, DamagedTexts)
{
    std::vector<std::string> const originals{read_fixture("machine.xdot"), read_fixture("plaintext.xdot"),
                                             read_fixture("escaped.xdot")};
    // Characters that carry meaning in the format, so that a single replaced one is likely to hit
    // a delimiter, a number or an operation and not just a name.
    std::string const alphabet = "\"\\,[]=;{}-+.e \t\n0123456789BPTFe_";
    // Numbers out of range, line continuations, quotation marks and the keys of the drawing operations.
    std::string const pieces[] = {"4294967295",  "99999999999999999999",
                                  "1e999999",    "-",
                                  "\\\n",        "\"",
                                  "digraph G {", " B ",
                                  " P ",         " e ",
                                  "F ",          " T ",
                                  "];"};
    // A fixed seed together with plain remainders gives the same damage in each run, so a failing
    // case can be repeated.
    std::mt19937 random(70);
    unsigned parsed = 0;
    unsigned const cases = Corvane::Testing::random_cases(20000, 2000);
    for (unsigned n = 0; n < cases; ++n) {
        std::string text = originals[n % originals.size()];
        unsigned const damages = 1 + random() % 4;
        // Stops once the text is empty, which a cut at position 0 can bring about; the remainder
        // by its size would then divide by zero.
        for (unsigned d = 0; d < damages && !text.empty(); ++d) {
            std::size_t const at = random() % text.size();
            switch (random() % 5) {
            case 0: text[at] = alphabet[random() % alphabet.size()]; break;
            // Takes out up to 40 characters; erase stops at the end of the text by itself when
            // fewer are left.
            case 1: text.erase(at, 1 + random() % 40); break;
            case 2: text.insert(at, pieces[random() % std::size(pieces)]); break;
            // Doubles a stretch of up to 59 characters from elsewhere in the text. substr makes a
            // copy first, so inserting into the same string does not disturb it.
            case 3: text.insert(at, text.substr(random() % text.size(), random() % 60)); break;
            // Cuts the text off at this place, as when a program dies while writing.
            default: text.resize(at); break;
            }
        }
        XDotParser parser(text);
        if (parser.parse())
            ++parsed;
        // Asked after a failed parse too, since the parser must not hold too many points then
        // either.
        for (unsigned e = 0; e < 3; ++e)
            EXPECT_LE(static_cast<std::size_t>(parser.edge_painter_path(e).size()), text.size() / 2);
    }
    EXPECT_LT(parsed, cases); // the damage did reach the parser
}

} // namespace
} // namespace Corvane::GUI
