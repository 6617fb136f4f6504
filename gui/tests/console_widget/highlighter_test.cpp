// The console's highlighter over the blocks that the input handler makes: command lines with their prompt,
// errors and warnings of several lines, and the kinds that stay plain.
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "console_widget_fixture.h"
#include "core/theme.h"

namespace Corvane::GUI {
namespace {

using namespace Testing;

// One character per character of the block: P bold in the prompt colour, E and W bold in the error and
// warning colours, - plain, ? any other format; the lines of the blocks joined by line breaks.
QString formats_of_blocks(QTextBlock block, int count)
{
    Theme const& theme = *Theme::instance();
    QString shown;
    for (int i = 0; i < count; ++i, block = block.next()) {
        if (i > 0)
            shown += QLatin1Char('\n');
        for (int position = 0; position < block.length() - 1; ++position) {
            QTextCharFormat const format = format_at(block, position);
            if (bold_in(format, theme.prompt_color()))
                shown += QLatin1Char('P');
            else if (bold_in(format, theme.error_color()))
                shown += QLatin1Char('E');
            else if (bold_in(format, theme.warning_color()))
                shown += QLatin1Char('W');
            else
                shown += format == QTextCharFormat() ? QLatin1Char('-') : QLatin1Char('?');
        }
    }
    return shown;
}

using HighlighterTest = ConsoleWidgetTest;

TEST_F(HighlighterTest, BlocksAreFormattedByTheirKind)
{
    struct Case {
        char const* name;
        QString text;
        InteractiveConsole::TextBlockType kind;
        QString formats;
    };
    Case const cases[] = {
        {"a prompt and a typed command", "good.csp*> 1 + 1", InteractiveConsole::CommandLineText, "PPPPPPPPPPP-----"},
        {"only the first \"> \" ends the prompt", "> a > b", InteractiveConsole::CommandLineText, "PP-----"},
        {"a prompt string without \"> \"", "good.csp>1", InteractiveConsole::CommandLineText, "----------"},
        {"a '>' before the prompt's end", "a>b> x", InteractiveConsole::CommandLineText, "------"},
        {"a warning of three lines", "one\ntwo\nthree", InteractiveConsole::WarningText, "WWW\nWWW\nWWWWW"},
        {"an error of three lines", "one\ntwo\nthree", InteractiveConsole::ErrorText, "EEE\nEEE\nEEEEE"},
        {"a completion list", "load  reload\nrun", InteractiveConsole::CompletionText, "------------\n---"},
        {"a result", "2", InteractiveConsole::ResultText, "-"},
        {"plain output", "a\nb", InteractiveConsole::OutputText, "-\n-"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        int const before = console().document()->blockCount();
        console().console()->insert(c.text, c.kind);
        int const count = c.text.count(QLatin1Char('\n')) + 1;
        ASSERT_EQ(console().document()->blockCount(), before + count);
        EXPECT_EQ(formats_of_blocks(console().document()->findBlockByNumber(before), count), c.formats);
    }
    save("warning_and_error");
}

TEST_F(HighlighterTest, TypedTextAfterThePromptAndTheWelcomeLinesStayPlain)
{
    console().console()->insert(QStringLiteral("a warning"), InteractiveConsole::WarningText);
    show_prompt();
    type("1 +");
    QTextBlock const line = console().document()->lastBlock();
    EXPECT_EQ(formats_of_blocks(line, 1), "PP---");
    // The welcome lines above carry no kind and stay plain.
    for (QTextBlock block = console().document()->begin(); block.blockNumber() < 3; block = block.next())
        EXPECT_TRUE(plain(block)) << block.text().toStdString();
}

} // namespace
} // namespace Corvane::GUI
