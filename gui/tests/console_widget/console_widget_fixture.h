#pragma once

// What the console widget's tests share: the program's theme and options, a console in a shown and
// active window over a folder with the session tests' scripts, beeps counted, keys and texts typed
// through QTest, the document read back block by block with each block's kind and the formats the
// highlighter gave it, and pictures of the window.

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QWidget>

#include <gtest/gtest.h>

#include "gui/widgets/gui_console.h"

namespace Corvane::GUI::Testing {

// The issue whose pictures these tests take.
constexpr int console_issue = 72;

// The kind of a block that carries no block data.
constexpr int no_kind = -1;

// One block of the document: its text and the kind in its block data (no_kind without).
struct ShownBlock {
    QString text;
    int kind = no_kind;

    bool operator==(ShownBlock const&) const = default;
};

void PrintTo(ShownBlock const& block, std::ostream* out);

// The blocks of the document in order.
std::vector<ShownBlock> shown_blocks(QTextDocument const& document);

// The format that the highlighter gave the character at `position` of the block (its layout's
// additional formats); a default format where it gave none.
QTextCharFormat format_at(QTextBlock const& block, int position);
// Whether the format is bold in the colour.
bool bold_in(QTextCharFormat const& format, QColor const& colour);
// Whether the highlighter left the whole block plain.
bool plain(QTextBlock const& block);

// Counts the beeps of every console while it lives.
class BeepCounter {
public:
    BeepCounter();
    ~BeepCounter();
    int count() const { return *count_; }

private:
    std::shared_ptr<int> count_ = std::make_shared<int>(0);
    GUIConsole::BeepFunction replaced_;
};

// A console in a window of its own, shown and active, with the session tests' scripts in a folder of
// the test's own and no history stored. The first prompt is shown by show_prompt(), as the main window
// does.
class ConsoleWidgetTest : public ::testing::Test {
protected:
    ConsoleWidgetTest();
    ~ConsoleWidgetTest() override;

    // Makes the console (again, after destroy_console()) and shows its window.
    void make_console();
    // Destroys the window and the console, as at the program's end.
    void destroy_console();
    GUIConsole& console() { return *console_; }
    QWidget& window() { return *window_; }
    void show_prompt() { console_->input_handler()->display_prompt(false); }
    int prompt_position() { return console_->input_handler()->prompt_position(); }

    // The path of the script's copy.
    QString script(QString const& name) const;
    // Loads the script through the console's session.
    void load(QString const& name);

    void type(QString const& text);
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Types the line, presses Return and waits until the command has ended.
    void run(QString const& line);
    // Handles events until `count` commands have ended since the console was made.
    bool wait_for_commands(int count);
    int commands_processed() const { return static_cast<int>(processed_.size()); }
    QStringList const& processed() const { return processed_; }

    std::vector<ShownBlock> blocks() const { return shown_blocks(*console_->document()); }
    // The last block's text.
    QString last_line() const;
    int cursor_position() const { return console_->textCursor().position(); }
    int document_end() const { return console_->document()->characterCount() - 1; }

    void save(QString const& name);

    BeepCounter beeps_;

private:
    QTemporaryDir folder_;
    std::unique_ptr<QWidget> window_;
    GUIConsole* console_ = nullptr;
    QStringList processed_;
};

} // namespace Corvane::GUI::Testing
