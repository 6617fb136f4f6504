/*
 * Puts a real console widget into a shown, active window, drives it with simulated keys and reads
 * its document back. The constructor copies the scripts, drops the stored history and builds the
 * window; from then on each finished command is appended to a list through a signal, and the
 * waiting functions handle events until that list is long enough. At the end, runs are cancelled
 * and awaited before the widgets go. Theme and options are set once for the whole program.
 */
#include "console_widget_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "core/input/interactive_assertion.h"
#include "core/input/interactive_print_statement.h"
#include "core/input/interactive_session.h"
#include "core/options.h"
#include "core/solarized_light_theme.h"
#include "event_loop.h"
#include "gui/widgets/console_highlighter.h"
#include "pictures.h"
#include "session_test_support.h"

namespace Corvane::GUI::Testing {

namespace {

// The program's theme and options, as the graphical program sets them up at start-up.
class ConsoleEnvironment : public ::testing::Environment {
public:
    // GoogleTest calls this once before the first test, so no fixture builds a console without the
    // theme and options. The registration below happens during static initialisation, and
    // GoogleTest then owns the object.
    void SetUp() override
    {
        SolarizedLightTheme::activate();
        initialise_options();
    }
};

::testing::Environment* const console_environment = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);

} // namespace

void PrintTo(ShownBlock const& block, std::ostream* out)
{
    *out << "{\"" << block.text.toStdString() << "\", " << block.kind << "}";
}

std::vector<ShownBlock> shown_blocks(QTextDocument const& document)
{
    std::vector<ShownBlock> blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The cast is unchecked: it relies on the highlighter being the only one to attach data to
        // these blocks.
        auto const* data = static_cast<ConsoleHighlighter::TextBlockData const*>(block.userData());
        blocks.push_back({block.text(), data ? static_cast<int>(data->type()) : no_kind});
    }
    return blocks;
}

QTextCharFormat format_at(QTextBlock const& block, int position)
{
    // A range excludes its end: start 3 and length 2 cover positions 3 and 4. Where ranges
    // overlap, the first one wins.
    for (QTextLayout::FormatRange const& range : block.layout()->formats())
        if (position >= range.start && position < range.start + range.length)
            return range.format;
    return {};
}

bool bold_in(QTextCharFormat const& format, QColor const& colour)
{
    return format.fontWeight() == QFont::Bold && format.foreground().color() == colour;
}

bool plain(QTextBlock const& block)
{
    return block.layout()->formats().isEmpty();
}

BeepCounter::BeepCounter()
{
    // The installed function holds its own share of the count, so it does not depend on this
    // object's address. The function it replaces is kept for the destructor, so nested counters
    // must end in reverse order.
    replaced_ = GUIConsole::replace_beep([count = count_] { ++*count; });
}

BeepCounter::~BeepCounter()
{
    GUIConsole::replace_beep(replaced_);
}

ConsoleWidgetTest::ConsoleWidgetTest()
{
    QDir const source(QString::fromUtf8(CORVANE_GUI_SESSION_SCRIPTS));
    for (QString const& name : source.entryList(QDir::Files))
        QFile::copy(source.filePath(name), folder_.filePath(name));
    QSettings().remove(QStringLiteral("console/command_history"));
    make_console();
}

ConsoleWidgetTest::~ConsoleWidgetTest()
{
    // The console is null when the test has destroyed it itself, and then there is no session left
    // to cancel.
    if (console_ != nullptr) {
        InteractiveSession& session = *console_->session();
        for (QSharedPointer<InteractiveAssertion> const& assertion : session.assertions())
            assertion->request_cancel();
        for (QSharedPointer<InteractivePrintStatement> const& statement : session.print_statements())
            statement->request_cancel();
        EXPECT_TRUE(handle_events_until(no_run_under_way, 60000));
    }
    destroy_console();
    // Delivers what the destruction posted now, so that it does not turn up during the next test.
    QCoreApplication::sendPostedEvents();
}

void ConsoleWidgetTest::make_console()
{
    window_ = std::make_unique<QWidget>();
    window_->resize(720, 420);
    auto* const layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    console_ = new GUIConsole;
    // The layout gives the console to the window, which from here on owns it; console_ is only a
    // plain pointer to it.
    layout->addWidget(console_);
    QObject::connect(console_, &GUIConsole::command_processed,
                     [this](QString const& command) { processed_.append(command); });
    // Counting starts again at zero for a console made a second time.
    processed_.clear();
    window_->show();
    window_->activateWindow();
    // A failure here leaves only this function, but when it happens in the fixture's constructor
    // GoogleTest does not run the test's body.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    console_->setFocus();
}

void ConsoleWidgetTest::destroy_console()
{
    // Deleting the window deletes the console with it, so the pointer has to be cleared as well.
    window_.reset();
    console_ = nullptr;
}

QString ConsoleWidgetTest::script(QString const& name) const
{
    return folder_.filePath(name);
}

void ConsoleWidgetTest::load(QString const& name)
{
    ASSERT_TRUE(console_->session()->load_file(script(name))) << name.toStdString();
}

void ConsoleWidgetTest::type(QString const& text)
{
    QTest::keyClicks(console_, text);
}

void ConsoleWidgetTest::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(console_, key, modifiers);
}

void ConsoleWidgetTest::run(QString const& line)
{
    // Taken before typing, so that earlier commands do not satisfy the wait: with two already
    // ended, it waits for the third.
    int const before = commands_processed();
    type(line);
    press(Qt::Key_Return);
    ASSERT_TRUE(wait_for_commands(before + 1)) << line.toStdString();
}

bool ConsoleWidgetTest::wait_for_commands(int count)
{
    return handle_events_until([&] { return commands_processed() >= count; }, 120000);
}

QString ConsoleWidgetTest::last_line() const
{
    return console_->document()->lastBlock().text();
}

void ConsoleWidgetTest::save(QString const& name)
{
    EXPECT_FALSE(save_picture(*window_, console_issue, name).isEmpty());
}

} // namespace Corvane::GUI::Testing
