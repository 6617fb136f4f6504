/*
 * Tests how processes become text: brackets around nested operators, the output budget, line feeds
 * with indentation, and names looked up in a session. Process trees from the fixtures are printed
 * either through printed() or through a SessionPrinter over a string stream. The printer keeps
 * pending text back, so a test must flush it or let it go out of scope before it expects the whole
 * text in the stream.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "process_fixtures.h"
#include "processes/named_process.h"
#include "support/test_session.h"

namespace Corvane::ProcessCompiler {
namespace {

using PrettyPrinter::Left;
using PrettyPrinter::NonAssociative;
using PrettyPrinter::Right;
using Testing::applied;
using Testing::atom;
using Testing::symbol_operator;

// Prints its word and writes out everything pending, using up a budget of one.
class FlushingAtom : public Testing::Atom {
public:
    FlushingAtom() : Atom("a") {}
    SessionPrinter& pretty_print(SessionPrinter& printer) const override
    {
        printer << "a";
        // Flushing at once charges the word to the budget before the operator goes on to its next
        // argument. Text that is still pending would leave the budget unspent at that moment.
        printer.flush_atoms(false);
        return printer;
    }
};

TEST(Printing, NaryOperatorsBracketOnlyWhereNeeded)
{
    auto const left = symbol_operator(" ; ", 5, Left);
    auto const right = symbol_operator(" -> ", 5, Right);
    auto const other = symbol_operator(" [] ", 5, Left);
    // A higher number binds more loosely: inside the operators of precedence 5, this one at 9
    // needs brackets and the one at 2 does not.
    auto const looser = symbol_operator(" || ", 9, NonAssociative);
    auto const tighter = symbol_operator(" \\ ", 2, Left);
    auto const pair = [](OperatorPtr const& op, char const* x, char const* y) {
        return applied(op, {atom(x), atom(y)});
    };
    struct Case {
        char const* name;
        ProcessPtr process;
        char const* expected;
    };
    // An argument with the same operator goes without brackets only on the side the operator
    // associates to: first for left, last for right. In a ; b ; (c ; d) ; e the first pair is open
    // and the middle pair is bracketed. Another operator of equal precedence is bracketed in every
    // position, and a sole argument is printed as it is, with neither symbol nor brackets.
    Case const cases[] = {
        {"left, same operator first and middle", applied(left, {pair(left, "a", "b"), pair(left, "c", "d"), atom("e")}),
         "a ; b ; (c ; d) ; e"},
        {"left, same operator last", applied(left, {atom("a"), atom("b"), pair(left, "c", "d")}), "a ; b ; (c ; d)"},
        {"right, same operator first and last",
         applied(right, {pair(right, "a", "b"), atom("c"), pair(right, "d", "e")}), "(a -> b) -> c -> d -> e"},
        {"right, same operator middle", applied(right, {atom("a"), pair(right, "b", "c"), atom("d")}),
         "a -> (b -> c) -> d"},
        {"looser everywhere", applied(left, {pair(looser, "a", "b"), pair(looser, "c", "d"), pair(looser, "e", "f")}),
         "(a || b) ; (c || d) ; (e || f)"},
        {"equal precedence, other operator",
         applied(left, {pair(other, "a", "b"), pair(other, "c", "d"), pair(other, "e", "f")}),
         "(a [] b) ; (c [] d) ; (e [] f)"},
        {"tighter nowhere", applied(left, {pair(tighter, "a", "b"), atom("c"), pair(tighter, "d", "e")}),
         "a \\ b ; c ; d \\ e"},
        {"binary left", applied(left, {pair(left, "a", "b"), pair(left, "c", "d")}), "a ; b ; (c ; d)"},
        {"binary right", applied(right, {pair(right, "a", "b"), pair(right, "c", "d")}), "(a -> b) -> c -> d"},
        {"binary non-associative", applied(looser, {pair(looser, "a", "b"), pair(looser, "c", "d")}),
         "(a || b) || (c || d)"},
        {"one argument", applied(left, {pair(other, "a", "b")}), "a [] b"},
        {"no arguments", applied(left, {}), "EMPTY"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Testing::printed(*c.process), c.expected) << c.name;
}

TEST(Printing, NaryOperatorStopsOnceTheBudgetIsExhausted)
{
    auto const op = symbol_operator(" ; ", 5, Left);
    ProcessPtr const process = applied(op, {new FlushingAtom, atom("b"), atom("c")});
    std::ostringstream out;
    {
        SessionPrinter printer(out, nullptr);
        // The first atom uses up this single unit, so the symbol and the other two atoms must not
        // follow.
        printer.set_remaining(1);
        process->pretty_print(printer);
    }
    EXPECT_EQ(out.str(), "a");
    // The stream alone could not tell whether the printer dropped the symbol. The counter shows
    // that the operator was never asked to print it.
    EXPECT_EQ(op->symbol_prints.load(), 0u);
}

TEST(Printing, LineFeedsInTextEndLinesUnlessTheLineIsBlank)
{
    std::ostringstream out;
    SessionPrinter printer(out, nullptr);
    printer.set_indentation(4);
    printer << "a\nb";
    // The line feed completes the first line and writes it out, while b stays pending until the
    // flush.
    EXPECT_EQ(out.str(), "    a\n");
    printer.flush_atoms(false);
    EXPECT_EQ(out.str(), "    a\n    b");

    std::ostringstream blank;
    SessionPrinter fresh(blank, nullptr);
    fresh.set_indentation(4);
    fresh << "\n";
    // A line feed on a blank line writes the indentation but does not end the line.
    EXPECT_EQ(blank.str(), "    ");
    fresh << std::string("x\n\ny");
    fresh.flush_atoms(false);
    // The x continues the line already indented above. The second of the two line feeds meets a
    // blank line, so x and y end up on neighbouring lines with no empty one between.
    EXPECT_EQ(blank.str(), "    x\n    y");
}

TEST(Printing, ProcessNamesPrintThroughTheSession)
{
    Testing::TestSession session;
    unsigned int const p = session.compile_proc_name(Testing::word_name("P"));
    std::ostringstream out;
    {
        SessionPrinter printer(out, &session);
        printer << PrettyPrinter::detail::ProcessName{p} << " = ";
        NamedProcess(session, Testing::word_name("Q")).pretty_print(printer);
    }
    EXPECT_EQ(out.str(), "P = Q");
    // Compiling the same word again must give the number it got the first time.
    EXPECT_EQ(NamedProcess(session, Testing::word_name("P")).name(), p);
}

} // namespace
} // namespace Corvane::ProcessCompiler
