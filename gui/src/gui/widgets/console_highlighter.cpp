#include "gui/widgets/console_highlighter.h"

#include <QFont>
#include <QTextEdit>

#include "core/theme.h"

namespace Corvane::GUI {

namespace {

QTextCharFormat bold_format(QColor const& colour)
{
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    format.setForeground(colour);
    return format;
}

} // namespace

ConsoleHighlighter::ConsoleHighlighter(QTextEdit* editor)
    : QSyntaxHighlighter(editor->document()), prompt_pattern_(QStringLiteral("^[^>]*> ")),
      prompt_format_(bold_format(Theme::instance()->prompt_color())),
      error_format_(bold_format(Theme::instance()->error_color())),
      warning_format_(bold_format(Theme::instance()->warning_color()))
{}

void ConsoleHighlighter::highlightBlock(QString const& text)
{
    int type;
    if (auto const* data = static_cast<TextBlockData const*>(currentBlockUserData())) {
        type = data->type();
    } else {
        type = previousBlockState();
        if (type == -1) {
            // Cleared, so that the lines after this one do not take a kind it no longer has.
            setCurrentBlockState(-1);
            return;
        }
    }
    setCurrentBlockState(type);
    switch (type) {
    case InteractiveConsole::WarningText: setFormat(0, text.size(), warning_format_); break;
    case InteractiveConsole::ErrorText: setFormat(0, text.size(), error_format_); break;
    case InteractiveConsole::CommandLineText: {
        // Anchored at the start of the block, so at most the prompt itself matches.
        QRegularExpressionMatchIterator matches = prompt_pattern_.globalMatch(text);
        while (matches.hasNext()) {
            QRegularExpressionMatch const match = matches.next();
            setFormat(match.capturedStart(), match.capturedLength(), prompt_format_);
        }
        break;
    }
    default: break;
    }
}

} // namespace Corvane::GUI
