#pragma once

// Colours the console's text by the kind of each block: errors and warnings bold in the theme's error
// and warning colours, and on command lines the prompt bold in the prompt colour. The console input
// handler gives every block it makes a TextBlockData with the block's kind; the lines after the first
// of a multi-line text carry none and take the kind of the block before them.

#include <cstdint>

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextBlockUserData>
#include <QTextCharFormat>

#include "core/console/interactive_console.h"

class QTextEdit;

namespace Corvane::GUI {

// Installed on the document of one text editor, on the GUI thread. The colours are read from the shared
// theme once, when the highlighter is made.
class ConsoleHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    // The kind of one block of console text; owned by the document once set on a block.
    class TextBlockData : public QTextBlockUserData {
    public:
        explicit TextBlockData(InteractiveConsole::TextBlockType type) : type_(static_cast<std::uint8_t>(type)) {}

        InteractiveConsole::TextBlockType type() const { return static_cast<InteractiveConsole::TextBlockType>(type_); }

    private:
        std::uint8_t type_;
    };

    explicit ConsoleHighlighter(QTextEdit* editor);

protected:
    void highlightBlock(QString const& text) override;

private:
    // Everything up to and including the first "> " at the start of a block.
    QRegularExpression prompt_pattern_;
    QTextCharFormat prompt_format_;
    QTextCharFormat error_format_;
    QTextCharFormat warning_format_;
};

} // namespace Corvane::GUI
