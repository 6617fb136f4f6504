// Byte counts and UTF-8 texts, and script values printed over a CSPM session: names, budgets, line
// widths and the abbreviated forms.
#include <locale>
#include <string>
#include <vector>

#include <QLocale>
#include <QStringList>

#include <gtest/gtest.h>

#include "core/pretty_print.h"
#include "lts/bit_set.h"
#include "session_fixture.h"

namespace Corvane::GUI {
namespace {

using PrettyPrinter::detail::Event;
using PrettyPrinter::detail::ProcessName;
using PrettyPrinter::detail::ProcessOperator;
using PrettyPrinter::detail::ProcessOperatorDescription;
using Testing::SessionFixture;

// A locale whose decimal point is a comma, for the C++ streams.
struct DecimalComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits: a stream that picked up this facet would print 5000.00 as
    // "5.000,00".
    std::string do_grouping() const override { return "\3"; }
};

TEST(TextFunctions, FormatBytesAndToQString)
{
    struct Row {
        unsigned long bytes;
        char const* text;
    };
    // The unit is chosen from the byte count before rounding: 999999 is below 1000000, so it stays
    // in KB, and 999.999 rounds to 1000. From 1000000000 on there are two decimals, and
    // 5000000000000 is still given in GB.
    std::vector<Row> const rows{
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {999999, "1000 KB"},
        {1000000, "1 MB"},
        {999999999, "1000 MB"},
        {1000000000, "1.00 GB"},
        {5000000000000, "5000.00 GB"},
    };
    for (Row const& row : rows)
        EXPECT_EQ(format_bytes(row.bytes).toStdString(), row.text) << row.bytes;

    // Under a decimal-comma locale, both Qt's and the C++ library's, the point stays.
    QLocale const qt_locale;
    // A default-constructed std::locale is a copy of the global one at this moment, so it has to
    // be taken before the global one is replaced.
    std::locale const cpp_locale;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The new locale owns the facet and deletes it with its last reference, so there is no delete
    // here.
    std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
    for (Row const& row : rows)
        EXPECT_EQ(format_bytes(row.bytes).toStdString(), row.text) << row.bytes << " under a decimal comma";
    // Both locales are global to the program and would change the number formats of later tests.
    // The checks above are EXPECT, not ASSERT, so that a failing row still gets here.
    QLocale::setDefault(qt_locale);
    std::locale::global(cpp_locale);

    // The string holds five characters with a zero in the middle; the conversion ends at that
    // zero.
    EXPECT_EQ(to_qstring(std::string("ab\0cd", 5)), QStringLiteral("ab"));
    EXPECT_EQ(to_qstring("\xe2\x86\x92 \xc3\xa9"), QString::fromUtf8("→ é"));
    // Qt compares a null and an empty QString as equal, so either result passes.
    EXPECT_EQ(to_qstring(""), QString());
}

class PrettyPrint : public ::testing::Test {
protected:
    // One instance serves the whole program: the script is loaded on first use, and events
    // numbered or processes evaluated by one test stay for the next.
    SessionFixture& fixture = SessionFixture::instance();
    ProcessCompiler::Session const* session = fixture.session();

    // The defaults give the full text on one line; a budget of -1 sets no limit, whereas 0 leaves
    // nothing.
    template <class Value>
    std::string print(Value const& value, bool wrap = false, bool abbreviate = false, std::int32_t budget = -1)
    {
        return qpretty_print(value, session, wrap, abbreviate, budget).toStdString();
    }
};

TEST_F(PrettyPrint, MachinesByTheirNamesAndUnregisteredOnesAsUnnamed)
{
    EXPECT_EQ(print(fixture.machine("P")), "P");
    // This machine comes from a process called P in the other session, but the name is looked up
    // in the session passed to the printer, which never registered it.
    EXPECT_EQ(print(fixture.foreign_machine()), "(Unnamed)");
    unsigned int const name = session->machine_name(fixture.machine("Q"));
    ASSERT_NE(name, 0u);
    EXPECT_EQ(print(ProcessName{name}), "Q");
}

TEST_F(PrettyPrint, EveryKindAndBudgetZero)
{
    unsigned int const a = fixture.event("a");
    unsigned int const b = fixture.event("b");
    // 0 is the fixture's answer for an event it can't find, and must not get into the set or the
    // rows below.
    ASSERT_NE(a, 0u);
    BitSet events;
    events.insert(a);
    events.insert(b);
    auto const choice = fixture.process("a -> STOP [] b -> STOP");
    unsigned int const name = session->machine_name(fixture.machine("P"));

    struct Row {
        char const* kind;
        // The closure hides the value's type, which differs from row to row, so that one loop can
        // vary the budget for all kinds. The closures refer to the locals above and must not
        // outlive them.
        std::function<std::string(std::int32_t)> print;
        std::string text;
    };
    std::vector<Row> const rows{
        {"event", [&](std::int32_t budget) { return print(Event{a}, false, false, budget); }, "a"},
        {"process name", [&](std::int32_t budget) { return print(ProcessName{name}, false, false, budget); }, "P"},
        {"process", [&](std::int32_t budget) { return print(choice, false, false, budget); }, "a -> STOP [] b -> STOP"},
        {"event set", [&](std::int32_t budget) { return print(events, false, false, budget); }, "{a, b}"},
        {"machine", [&](std::int32_t budget) { return print(fixture.machine("P"), false, false, budget); }, "P"},
        {"unnamed machine", [&](std::int32_t budget) { return print(fixture.foreign_machine(), false, false, budget); },
         "(Unnamed)"},
        {"operator", [&](std::int32_t budget) { return print(ProcessOperator{choice}, false, false, budget); }, " [] "},
        {"operator description",
         [&](std::int32_t budget) { return print(ProcessOperatorDescription{choice}, false, false, budget); },
         "External Choice"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(row.print(-1), row.text);
        EXPECT_EQ(row.print(0), "");
        // A budget cuts after the piece that uses it up, without an ellipsis.
        for (std::int32_t budget = 1; budget <= static_cast<std::int32_t>(row.text.size()); ++budget) {
            std::string const cut = row.print(budget);
            EXPECT_TRUE(row.text.starts_with(cut)) << budget << ": " << cut;
            // The text may overshoot the budget to finish a piece but may not fall short of it:
            // with a budget of 3, "{a, b}" must give at least "{a,". The texts are plain ASCII, so
            // bytes and characters agree.
            EXPECT_GE(cut.size(), static_cast<std::size_t>(budget)) << budget << ": " << cut;
        }
    }
}

TEST_F(PrettyPrint, LineWidthAndNoTrailingLineBreak)
{
    auto const long_choice = fixture.process("a -> STOP [] b -> STOP [] c -> " + Testing::long_event_name + " -> STOP");
    std::string const flat = print(long_choice);
    EXPECT_EQ(flat, "a -> STOP [] b -> STOP [] c -> " + Testing::long_event_name + " -> STOP");

    // With a width of 80 the piece longer than a line stands whole on a line of its own.
    QStringList const lines = QString::fromStdString(print(long_choice, true)).split(QLatin1Char('\n'));
    // An ASSERT, since the checks below index both lines.
    ASSERT_EQ(lines.size(), 2) << print(long_choice, true);
    EXPECT_LE(lines[0].size(), 80);
    EXPECT_GT(lines[1].size(), 80);
    EXPECT_TRUE(lines[1].contains(QString::fromStdString(Testing::long_event_name)));
    // Wrapping may add or drop blanks around a break, so they are removed from both sides;
    // everything else must be the same and in the same order.
    EXPECT_EQ(lines.join(QString()).remove(QLatin1Char(' ')), QString::fromStdString(flat).remove(QLatin1Char(' ')));

    // No value's text ends with a line break, wrapped or not.
    unsigned int const long_event = fixture.event(Testing::long_event_name);
    BitSet events;
    // Event numbers start at 1 and have no gaps, so the set holds every event up to the long one,
    // and its text cannot fit on a single line of 80 columns.
    for (unsigned int event = 1; event <= long_event; ++event)
        events.insert(event);
    for (bool wrap : {false, true}) {
        for (std::string const& text :
             {print(long_choice, wrap), print(fixture.process("R"), wrap), print(events, wrap),
              print(Event{long_event}, wrap), print(fixture.machine("P"), wrap), print(fixture.foreign_machine(), wrap),
              print(ProcessOperatorDescription{fixture.process("RUN({a, b})")}, wrap)}) {
            // Calling back() on an empty string is undefined, so an empty text must end the test
            // here.
            ASSERT_FALSE(text.empty());
            EXPECT_NE(text.back(), '\n') << text;
        }
    }
}

TEST_F(PrettyPrint, AbbreviatedProcesses)
{
    struct Row {
        std::string process;
        std::string full;
        std::string abbreviated;
    };
    // The full form is the printer's own and not the script's text: the synchronisation set gains
    // a ✓, and the renaming loses its inner blanks. Abbreviated, a set or renaming shrinks to "…",
    // and a prefix keeps its first event only, so "a -> b -> STOP" becomes "a -> …". The blank
    // after "RUN(…)" and "CHAOS(…)" belongs to the expected text.
    std::vector<Row> const rows{
        {"RUN({a, b})", "RUN({a, b})", "RUN(…) "},          {"CHAOS({a})", "CHAOS({a})", "CHAOS(…) "},
        {"P [| {a} |] Q", "P [| {✓, a} |] Q", "P [|…|] Q"}, {"a -> b -> STOP", "a -> b -> STOP", "a -> …"},
        {"P [[ a <- b ]]", "P[[a <- b]]", "P[[…]]"},
    };
    for (Row const& row : rows) {
        auto const process = fixture.process(row.process);
        EXPECT_EQ(print(process), row.full);
        EXPECT_EQ(print(process, false, true), row.abbreviated);
    }
}

} // namespace
} // namespace Corvane::GUI
