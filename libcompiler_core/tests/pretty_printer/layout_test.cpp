/*
 * Checks how the printer turns text, break points, line ends, indentation and colour escapes into
 * lines. Fixed cases pin down single rules. A random test gives the same operations to the printer
 * and to a simple line breaker written here, then compares the outputs. A further test runs this
 * binary again in a child process under an unknown locale and reads back the number it prints.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "pretty_printer/pretty_printer.h"

namespace Corvane::PrettyPrinter {
namespace {

using Printer = PrettyPrinter<NullState>;

// The printer's third argument switches colour off, hence the negation. The string is read after
// the inner scope because destroying the printer writes out the last pending piece.
std::string print(std::function<void(Printer&)> const& body, std::int32_t width = -1, bool colour = false)
{
    std::ostringstream out;
    {
        Printer printer(out, NullState{}, !colour, false, width);
        body(printer);
    }
    return out.str();
}

TEST(PrinterLayout, Cases)
{
    struct Case {
        char const* name;
        std::int32_t width;
        std::function<void(Printer&)> body;
        std::string expected;
    };
    std::vector<Case> const cases{
        {"one piece of 10 per line at width 20 and indentation 4", 20,
         [](Printer& p) {
             // 4 + 10 = 14 columns fit into 20, but a second piece would end at 24, so each piece
             // takes its own line and each wrap repeats the indentation.
             p.set_indentation(4);
             p << "aaaaaaaaaa" << break_point << "bbbbbbbbbb" << break_point << "cccccccccc";
         },
         "    aaaaaaaaaa\n    bbbbbbbbbb\n    cccccccccc"},
        {"a first piece wider than the line is written whole", 5,
         [](Printer& p) { p << "abcdefgh" << break_point << "ij"; }, "abcdefgh\nij"},
        {"pieces share a line while they fit", 10,
         [](Printer& p) { p << "ab" << break_point << "cd" << break_point << "efghijk"; }, "abcd\nefghijk"},
        {"the piece allowance cuts with an ellipsis and drops the rest", -1,
         [](Printer& p) {
             // Eight characters exceed 5, so four are kept and the ellipsis takes the fifth place.
             // Nothing is left for xyz and more, yet the line end is still written.
             p.set_piece_allowance(5);
             p << "abcdefgh" << break_point << "xyz" << new_line << "more";
         },
         "abcd\xe2\x80\xa6\n"},
        {"two line ends make one", -1, [](Printer& p) { p << "a" << new_line << new_line << "b"; }, "a\nb"},
        {"a line feed in the text ends the line", -1, [](Printer& p) { p << "a\nb"; }, "a\nb"},
        {"indentation starts every line", -1,
         [](Printer& p) {
             p << "a" << new_line;
             p.indent();
             p << "b" << new_line << "c";
             // The line of c has already begun and keeps its four columns; the change shows first
             // at d.
             p.outdent();
             p << new_line << "d";
         },
         "a\n    b\n    c\nd"},
        {"with colour off escapes write nothing", -1, [](Printer& p) { p << "a" << red_colour << "b" << end_colour; },
         "ab"},
        {"the output allowance stops after the piece that reaches it", -1,
         [](Printer& p) {
             // ab leaves 1 of 3. cd goes past that but is written whole, then ef and gh are
             // dropped while the line end remains.
             p.set_remaining(3);
             p << "ab" << break_point << "cd" << break_point << "ef" << new_line << "gh";
         },
         "abcd\n"},
        {"numbers are text", -1, [](Printer& p) { p << 7u; }, "7"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(print(c.body, c.width), c.expected) << c.name;
}

TEST(PrinterLayout, ColourEscapesNeverMoveALineBreak)
{
    auto const body = [](Printer& p) {
        // At width 10, aaaa and bbbb take 8 columns and cccc would make 12. If the five bytes of
        // the red escape counted, bbbb would no longer fit on the first line.
        p << "aaaa" << break_point << red_colour << "bbbb" << break_point << "cccc" << end_colour << break_point
          << green_colour << "dd" << end_colour;
    };
    EXPECT_EQ(print(body, 10, false), "aaaabbbb\nccccdd");
    EXPECT_EQ(print(body, 10, true), "aaaa\x1b[31mbbbb\ncccc\x1b[m\x1b[32mdd\x1b[m");
    // An escape inside a piece keeps the piece whole.
    auto const inside = [](Printer& p) { p << "aaaa" << break_point << "bb" << red_colour << "bb" << end_colour; };
    EXPECT_EQ(print(inside, 6, false), "aaaa\nbbbb");
    EXPECT_EQ(print(inside, 6, true), "aaaa\nbb\x1b[31mbb\x1b[m");
}

// A greedy line breaker: pieces are placed on the line as soon as they are
// made, and a piece that does not fit starts a new line unless the line is
// empty. Indentation changes only at the start of a line.
struct ReferenceBreaker {
    // -1 means no limit: place casts it to the unsigned 4294967295, which no column here reaches.
    std::int32_t width;
    // Negative means no limit; 0 drops every further piece.
    std::int32_t allowance;
    std::string output;
    // Text gathered since the last break point and not yet placed on the line.
    std::string piece;
    unsigned int indentation = 0;
    std::uint64_t column = 0;
    bool indented = false;
    bool line_has_pieces = false;

    void indent_once()
    {
        if (!indented)
            output += std::string(indentation, ' ');
        if (!indented)
            column = indentation;
        indented = true;
    }
    void place(std::string p)
    {
        // Returns before line_has_pieces is set, so a line whose pieces were all dropped still
        // counts as empty.
        if (allowance == 0)
            return;
        indent_once();
        // A cut piece has allowance - 1 bytes plus three for the ellipsis in UTF-8. That is more
        // than the allowance, so the subtraction below brings it to 0.
        if (allowance > 0 && p.size() > static_cast<std::size_t>(allowance))
            p = p.substr(0, allowance - 1) + "\xe2\x80\xa6";
        if (allowance > 0)
            allowance = std::max<std::int64_t>(0, std::int64_t{allowance} - std::int64_t(p.size()));
        // Without the test of line_has_pieces, a piece wider than the line would leave an empty
        // line in front of it.
        if (line_has_pieces && column + p.size() > static_cast<std::uint32_t>(width)) {
            // Writes the spaces itself, since indented is already true and indent_once would do
            // nothing.
            output += "\n" + std::string(indentation, ' ');
            column = indentation;
        }
        output += p;
        column += p.size();
        line_has_pieces = true;
    }
    void break_point()
    {
        if (!piece.empty())
            place(piece);
        piece.clear();
    }
    void end_line()
    {
        // This makes the second of two line ends vanish. A line whose pieces were all dropped also
        // stops here and stays marked as indented.
        if (!line_has_pieces && piece.empty())
            return;
        indent_once();
        break_point();
        output += "\n";
        indented = false;
        line_has_pieces = false;
        column = 0;
    }
    void text(std::string const& t)
    {
        indent_once();
        std::size_t start = 0;
        // Each line feed in the text acts as end_line. What follows the last one stays in piece,
        // where later text can join it.
        for (std::size_t end; (end = t.find('\n', start)) != std::string::npos; start = end + 1) {
            piece += t.substr(start, end - start);
            end_line();
        }
        piece += t.substr(start);
    }
    // A line with nothing on it is left without indentation.
    void finish() { break_point(); }
};

TEST(PrinterLayout, LineBreakingMatchesAGreedyReference)
{
    // The fixed seed repeats the same rounds on each run, and script names the operations that led
    // to a mismatch.
    std::mt19937 random(20261213);
    for (int round = 0; round < 2000; ++round) {
        std::int32_t const width = random() % 4 == 0 ? -1 : static_cast<std::int32_t>(random() % 30);
        std::int32_t const allowance = random() % 3 == 0 ? static_cast<std::int32_t>(random() % 60) : -1;
        bool const colour = random() % 2 == 0;
        ReferenceBreaker reference{width, allowance};
        std::ostringstream out;
        std::string script;
        {
            Printer printer(out, NullState{}, !colour, false, width);
            printer.set_piece_allowance(allowance);
            bool at_line_start = true;
            for (int op = 0, ops = random() % 40; op < ops; ++op) {
                switch (random() % 6) {
                case 0:
                case 1: {
                    std::string t(1 + random() % 6, static_cast<char>('a' + random() % 26));
                    // The position runs from 1 to the size, so the line feed can land at the very
                    // end. The z added below then makes sure that a new line has begun, as
                    // at_line_start = false claims.
                    if (random() % 5 == 0)
                        t.insert(1 + random() % t.size(), "\n");
                    if (t.back() == '\n')
                        t += 'z';
                    printer << t;
                    reference.text(t);
                    script += "text " + t + "|";
                    at_line_start = false;
                    break;
                }
                case 2:
                    printer << break_point;
                    reference.break_point();
                    script += "break|";
                    break;
                case 3:
                    printer << new_line;
                    reference.end_line();
                    script += "newline|";
                    // end_line can return early on a line that is already indented, so the state
                    // is read from the reference and not simply set to true.
                    at_line_start = !reference.indented;
                    break;
                case 4:
                    if (at_line_start && !reference.indented) {
                        unsigned int const indentation = 4 * (random() % 3);
                        printer.set_indentation(indentation);
                        reference.indentation = indentation;
                        script += "indent " + std::to_string(indentation) + "|";
                    }
                    break;
                case 5:
                    // The reference is not told of escapes. They are erased from the output before
                    // the comparison, so one that moved a break would show up as a mismatch.
                    if (reference.indented) {
                        printer << red_colour;
                        script += "colour|";
                    }
                    break;
                }
            }
            printer.flush_atoms(false);
        }
        reference.finish();
        std::string printed = out.str();
        for (std::string const escape : {"\x1b[31m"})
            for (std::size_t at; (at = printed.find(escape)) != std::string::npos;)
                printed.erase(at, escape.size());
        ASSERT_EQ(printed, reference.output) << "width " << width << ", allowance " << allowance << ": " << script;
    }
}

// Run in a fresh process by the test below, with a locale that is not installed.
TEST(PrinterLocale, ChildPrintsANumber)
{
    // An ordinary run lacks the variable and skips; the parent test sets it for the child.
    if (std::getenv("CORVANE_LOCALE_CHILD") == nullptr)
        GTEST_SKIP() << "run by AnUnknownLocaleFallsBackToTheClassicOne";
    std::printf("NUMBER=%s\n", Printer::format_number(1234567).c_str());
}

TEST(PrinterLocale, AnUnknownLocaleFallsBackToTheClassicOne)
{
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Standard output becomes the pipe before the exec, so the child's printf reaches the
        // parent.
        dup2(pipe_ends[1], 1);
        close(pipe_ends[0]);
        char const* const environment[] = {"LANG=xx_XX.UTF-8", "LC_ALL=xx_XX.UTF-8", "CORVANE_LOCALE_CHILD=1", nullptr};
        // Starts this same binary afresh with only the three variables above. It returns only on
        // failure, and the 127 below then fails the parent's check of the exit status.
        execle("/proc/self/exe", "layout_test", "--gtest_filter=PrinterLocale.ChildPrintsANumber", nullptr,
               environment);
        _exit(127);
    }
    // While the parent held its own write end open, read would never report the end of the data
    // and the loop below would hang.
    close(pipe_ends[1]);
    std::string output;
    char buffer[256];
    // The pipe is drained before waitpid, so the child cannot block on a full pipe while the
    // parent waits for it.
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, n);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the child crashed:\n" << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    // The classic locale does not group digits, so the number carries no separators.
    EXPECT_NE(output.find("NUMBER=1234567\n"), std::string::npos) << output;
}

} // namespace
} // namespace Corvane::PrettyPrinter

namespace Corvane::PrettyPrinter {
namespace {

TEST(PrinterLayout, APrinterDestroyedAtTheStartOfALineLeavesNoIndentation)
{
    std::ostringstream out;
    {
        PrettyPrinter<NullState> printer(out, NullState{}, true, false, 80);
        printer.set_indentation(4);
        // Indentation is written with a line's text and not when the line opens, so nothing
        // follows the line end.
        printer << "Log:" << new_line;
    }
    EXPECT_EQ(out.str(), "    Log:\n");
}

} // namespace
} // namespace Corvane::PrettyPrinter
