// What both graph windows do the same way: saving as DOT or as an image, failed and cancelled layouts,
// closing during a layout, the zoom slider, and the line that marks a window of an old session.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QWheelEvent>

#include "event_loop.h"
#include "graph_window_fixture.h"
#include "core/viewer_openers.h"
#include "gui/assertion_debug_window.h"
#include "gui/viewer_windows.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"
#include "gui/widgets/maps_style_view.h"
#include "layout_fixtures.h"
#include "pictures.h"
#include "core/theme.h"
#include "runtime/options.h"

namespace Corvane::GUI {
namespace {

using Testing::GraphWindowTest;
using Testing::handle_events_until;

QString read_file(QString const& path)
{
    // A file that cannot be opened records a failure and reads as an empty string, so the caller's
    // comparison fails too instead of crashing. Decoding as UTF-8 matters for the τ and ✓ labels.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

class GraphWindowBaseTest : public GraphWindowTest {
protected:
    QAction* action(GraphWindow& window, QString const& text)
    {
        // The text must match exactly. A missing action gives a failure and null, so callers check
        // the pointer before they use it.
        for (QAction* const candidate : window.actions())
            if (candidate->text() == text)
                return candidate;
        ADD_FAILURE() << "no action " << text.toStdString();
        return nullptr;
    }

    QString old_session_line(GraphWindow& window)
    {
        // Empty when the scene has no such line. With several, the last one wins, so a test that
        // cares about duplicates has to count them itself.
        QString line;
        for (auto* const item : items<ExtendedGraphicsTextItem>(window))
            if (item->text().startsWith("WARNING"))
                line = item->text();
        return line;
    }

    // Each test gets a fresh folder, which is removed with its contents when the test object is
    // destroyed.
    QTemporaryDir folder;
};

TEST_F(GraphWindowBaseTest, SavesDotTextOrImages)
{
    QPointer<MachineGraphWindow> const window = open_machine_graph(machine("P"));
    ASSERT_TRUE(wait_until_drawn(window));

    QString const dot = folder.filePath("x.dot");
    EXPECT_EQ(save_as(*window, dot), std::make_pair(QString(), QString()));
    // P has two states and one transition: state 0 performs a and reaches state 1, which is STOP
    // and has no edge of its own.
    EXPECT_EQ(read_file(dot), "digraph G {\n  0 -> 1 [ label=\"a\" ];\n}\n");
    // Despite its name, the setting holds the full path of the chosen file, not just its folder.
    EXPECT_EQ(QSettings().value("default_directory").toString(), QDir().absoluteFilePath(dot));

    QString const png = folder.filePath("x.png");
    EXPECT_EQ(save_as(*window, png), std::make_pair(QString(), QString()));
    QRectF const items_rect = scene(*window).itemsBoundingRect();
    QImage const image(png);
    ASSERT_FALSE(image.isNull());
    // The picture has one pixel per scene unit, rounded to the nearest whole number: items 120.6
    // wide give 121 pixels. The scene rectangle must fit the items exactly, or the picture would
    // have a margin or cut something off.
    EXPECT_EQ(image.size(), QSize(qRound(items_rect.width()), qRound(items_rect.height())));
    EXPECT_EQ(scene(*window).sceneRect(), items_rect);

    // No image writer takes the upper-case suffix.
    QString const upper = folder.filePath("x.DOT");
    // The suffix is compared with regard to case, so this name is handled as an image and not as
    // DOT text. That failure has no reason to quote, so the message ends after the path.
    EXPECT_EQ(save_as(*window, upper),
              std::make_pair(QStringLiteral("Error Saving File"), QStringLiteral("Could not write to %1").arg(upper)));

    // The folder "missing" is never created, so opening the file fails.
    QString const unwritable = folder.filePath("missing/x.dot");
    auto const [title, text] = save_as(*window, unwritable);
    EXPECT_EQ(title, "Error Saving File");
    EXPECT_TRUE(text.startsWith(QStringLiteral("Could not write to %1 because:\n").arg(unwritable)))
        << text.toStdString();
    // The reason comes after the line break and can differ between systems, so the test only asks
    // that there is one.
    EXPECT_GT(text.size(), QStringLiteral("Could not write to %1 because:\n").arg(unwritable).size());
    // The path is remembered even though the save failed.
    EXPECT_EQ(QSettings().value("default_directory").toString(), unwritable);
}

TEST_F(GraphWindowBaseTest, SavedLabelsKeepTauAndTickWhileTheLayoutProgramSawALetter)
{
    Testing::FakeLayoutProgram const layout(QStringLiteral("tee \"$DIR/input.dot\" | exec dot \"$@\""));
    QPointer<MachineGraphWindow> const window = open_machine_graph(machine("Q"));
    ASSERT_TRUE(wait_until_drawn(window));
    QString const sent = read_file(layout.folder() + "/input.dot");
    // Q has both special labels: the internal choice gives τ and SKIP gives ✓. The layout program
    // must see neither character, only plain letters, while the saved file below must hold the
    // real ones.
    EXPECT_TRUE(sent.contains("label=\"t\"")) << sent.toStdString();
    EXPECT_FALSE(sent.contains(QChar(0x03C4)) || sent.contains(QChar(0x2713))) << sent.toStdString();

    QString const dot = folder.filePath("q.dot");
    save_as(*window, dot);
    QString const saved = read_file(dot);
    EXPECT_TRUE(saved.contains(QStringLiteral("label=\"\u03C4\""))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("label=\"\u2713\""))) << saved.toStdString();
}

TEST_F(GraphWindowBaseTest, SavedLabelsAreEscapedForTheLayoutProgram)
{
    QPointer<MachineGraphWindow> const window = open_machine_graph(machine("Quoted"));
    ASSERT_TRUE(wait_until_drawn(window));
    QString const dot = folder.filePath("quoted.dot");
    save_as(*window, dot);
    // The C++ literal stands for \"x\", that is, each quotation mark of the event's text with a
    // backslash before it.
    EXPECT_TRUE(read_file(dot).contains("\\\"x\\\"")) << read_file(dot).toStdString();
    QProcess reader;
    // Reading the file back with the real program shows that the escaping is valid DOT and not
    // merely present. An unescaped quotation mark would end the label early and make dot fail with
    // a syntax error.
    reader.start(QStringLiteral("dot"), {QStringLiteral("-Tplain"), dot});
    ASSERT_TRUE(reader.waitForFinished(30000));
    EXPECT_EQ(reader.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    QString const plain = QString::fromUtf8(reader.readAllStandardOutput());
    // The plain format quotes and escapes the label again, so the backslashes are expected here as
    // well.
    EXPECT_TRUE(plain.contains("s.\\\"x\\\"")) << plain.toStdString();
}

TEST_F(GraphWindowBaseTest, AFailedLayoutIsReportedAndClosesTheWindow)
{
    // The program fails at once without any output, whatever graph it is given.
    Testing::FakeLayoutProgram const layout(QStringLiteral("exit 1"));
    struct Case {
        char const* name;
        std::function<QPointer<GraphWindow>()> open;
        QString text;
    };
    // The two window classes word the failure differently, so each case carries its own text. The
    // pointers are unwrapped and wrapped again so that both cases return the common base type.
    std::vector<Case> const cases = {
        {"machine graph", [this] { return QPointer<GraphWindow>(open_machine_graph(machine("P")).data()); },
         "Could not layout the graph. This is most likely because the graph has too many transitions or states to "
         "successfully draw. Try reducing the size of the machine."},
        {"communication graph",
         [this] { return QPointer<GraphWindow>(open_communication_graph(high_level_machine("Four")).data()); },
         "Could not layout the graph. This is most likely because the machine has too many components. Try "
         "reducing the size of the machine."},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.name);
        std::pair<QString, QString> message;
        // An answer serves one dialog only, so each case sets up its own. It has to be waiting
        // before the window opens, because the box appears while wait_until_closed is handling
        // events and would otherwise block the test.
        answer_next_dialog([&message](QWidget& box) {
            message = {box.windowTitle(), static_cast<QMessageBox&>(box).text()};
            static_cast<QMessageBox&>(box).button(QMessageBox::Ok)->click();
        });
        QPointer<GraphWindow> const window = test.open();
        ASSERT_TRUE(wait_until_closed(window));
        EXPECT_EQ(message.first, "Layout Failed");
        EXPECT_EQ(message.second, test.text);
    }
}

// A layout that does not end by itself: closing the window, its Cancel action (Ctrl+C) or the shut-down of
// the session cancel it; the window stays until the layout thread has ended and then closes without drawing.
TEST_F(GraphWindowBaseTest, ACancelledLayoutClosesTheWindowOnceItsThreadHasEnded)
{
    // With exec, sleep takes over the shell's process, so no shell is left waiting around it.
    Testing::FakeLayoutProgram const layout(QStringLiteral("exec sleep 60"));
    struct Case {
        char const* name;
        std::function<void(GraphWindow&)> cancel;
    };
    // The three ways differ in where the cancelling starts: the window, one of its actions, or the
    // tracker. The tracker's start_shutdown returns false here because the window cannot close
    // until its layout has ended.
    std::vector<Case> const cases = {
        {"close", [](GraphWindow& window) { window.close(); }},
        {"Ctrl+C",
         [this](GraphWindow& window) {
             QAction* const cancel = action(window, "Cancel");
             ASSERT_NE(cancel, nullptr);
             EXPECT_EQ(cancel->shortcut(), QKeySequence("Ctrl+C"));
             cancel->trigger();
         }},
        {"shut-down", [this](GraphWindow&) { EXPECT_FALSE(tracker.start_shutdown()); }},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.name);
        // Messages pile up over the cases. Without this, the second case would find the first
        // one's "Laying out" and cancel before its own layout had begun.
        spinner_messages.clear();
        QPointer<GraphWindow> const window = open_machine_graph(machine("P")).data();
        // Waiting for this message makes sure that the cancelling meets a layout in progress.
        ASSERT_TRUE(handle_events_until([&] { return spinner_messages.contains("Laying out"); }));
        test.cancel(*window);
        // No events have been handled since the cancelling, so this shows that it only asks the
        // layout to stop and returns. The window goes later, during the wait below.
        EXPECT_FALSE(window.isNull());
        EXPECT_TRUE(window->isVisible()) << "the window waits for its layout thread";
        ASSERT_TRUE(wait_until_closed(window));
        EXPECT_FALSE(spinner_messages.contains("Rendering"));
    }
}

TEST_F(GraphWindowBaseTest, CancellingAfterDrawingChangesNothing)
{
    QPointer<MachineGraphWindow> const window = open_machine_graph(machine("M"));
    ASSERT_TRUE(wait_until_drawn(window));
    // The number of items serves as a cheap sign that the drawing was left alone.
    int const drawn = scene(*window).items().size();
    QAction* const cancel = action(*window, "Cancel");
    ASSERT_NE(cancel, nullptr);
    cancel->trigger();
    // Lets anything the action may have queued take effect; otherwise the checks below could pass
    // too early.
    QCoreApplication::processEvents();
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(scene(*window).items().size(), drawn);
    QAction* const close = action(*window, "Close");
    ASSERT_NE(close, nullptr);
    // The expected keys are asked from Qt because the standard shortcuts for closing differ
    // between platforms.
    EXPECT_EQ(close->shortcuts(), QKeySequence::keyBindings(QKeySequence::Close));
    close->trigger();
    EXPECT_TRUE(wait_until_closed(window));
}

TEST_F(GraphWindowBaseTest, TheZoomSliderSetsAnAbsoluteScaleAndFollowsTheView)
{
    QPointer<MachineGraphWindow> const window = open_machine_graph(machine("M"));
    ASSERT_TRUE(wait_until_drawn(window));
    auto* const view = window->findChild<MapsStyleView*>("graphGraphicsView");
    auto* const slider = window->findChild<QSlider*>("zoomSlider");

    // The scale is the slider's value divided by 50, so 50 means 1.0, 60 means 1.2 and 75 means
    // 1.5. Setting the value does not count as a user's action; triggering SliderNoAction sends
    // the action signal without moving the slider, and that makes the view follow.
    slider->setValue(50);
    slider->triggerAction(QAbstractSlider::SliderNoAction);
    EXPECT_NEAR(view->scaleFactor().first, 1.0, 1e-6);
    EXPECT_NEAR(view->scaleFactor().second, 1.0, 1e-6);
    // A step zooms to where the slider stepped to (its value follows only after the action's signal).
    slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // One page step is 10, taking the slider from 50 to 60.
    EXPECT_EQ(slider->value(), 60);
    EXPECT_NEAR(view->scaleFactor().first, 1.2, 0.01);
    // Back to a scale of 1.0, because the scaling below multiplies the current scale instead of
    // replacing it.
    slider->setValue(50);
    slider->triggerAction(QAbstractSlider::SliderNoAction);

    view->scale(1.5, 1.5);
    // The signal is sent by hand to tell the slider that the view's transform was changed
    // directly.
    Q_EMIT view->scale_factor_changed();
    // The view measures its scale in whole pixels.
    EXPECT_NEAR(view->scaleFactor().first, 1.5, 0.01);
    // The conversion to a slider value cuts off the fraction. A measured scale of 1.49 gives 74.5
    // and so 74, hence the tolerance of 1 here and the exact comparison with the same formula
    // below.
    EXPECT_NEAR(slider->value(), 75, 1);
    EXPECT_EQ(slider->value(), static_cast<int>(view->scaleFactor().first * 50));

    // The view's own zoom by the wheel moves the slider with it.
    QPoint const centre = view->viewport()->rect().center();
    // One wheel notch with Ctrl held, sent to the viewport because that is the widget under the
    // mouse in a scroll area. The check compares the slider with whatever scale results, so it
    // does not depend on the direction of the zoom.
    QWheelEvent wheel(centre, view->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_EQ(slider->value(), static_cast<int>(view->scaleFactor().first * 50));
}

TEST_F(GraphWindowBaseTest, AWindowOfAnOldSessionSaysSoOrCloses)
{
    QPointer<MachineGraphWindow> const window = open_machine_graph(machine("M"));
    ASSERT_TRUE(wait_until_drawn(window));
    // Taken before any reload, as the base for both height checks below.
    double const height = scene(*window).sceneRect().height();

    // Empty sessions are enough: the window's age depends on how many sessions were announced
    // after its own, not on what they contain.
    ProcessCompiler::CSP::CSPSession first_reload, second_reload;
    tracker.new_session_created(first_reload);
    EXPECT_EQ(old_session_line(*window), "WARNING: From an old session (age is 1)");
    // Counts the lines because old_session_line would hide a duplicate: it returns just one text
    // however many there are.
    auto const lines = [&] {
        int count = 0;
        for (auto* const item : items<ExtendedGraphicsTextItem>(*window))
            count += item->text().startsWith("WARNING") ? 1 : 0;
        return count;
    };
    // The scene grows by the height of the line.
    ExtendedGraphicsTextItem made;
    // Builds the same line outside the window to learn its height. The font must match the
    // window's own: the fixed-width font at 1.2 times its size, cut to a whole number, so 10
    // points become 12 and 11 become 13. A change to the window's font has to be repeated here.
    QFont font = Theme::instance()->fixed_width_font();
    font.setPointSize(static_cast<int>(font.pointSize() * 1.2));
    made.setFont(font);
    made.setMaximumCharacters(-1);
    made.setText("WARNING: From an old session (age is 1)");
    double const line_height = made.boundingRect().height();
    EXPECT_DOUBLE_EQ(scene(*window).sceneRect().height(), height + line_height) << height << " " << line_height;
    // The whole line is in the scene.
    for (auto* const item : items<ExtendedGraphicsTextItem>(*window)) {
        if (item->text().startsWith("WARNING")) {
            EXPECT_TRUE(scene(*window).sceneRect().contains(item->sceneBoundingRect()));
        }
    }
    Testing::save_picture(*window, 76, "machine_graph_old_session");

    tracker.new_session_created(second_reload);
    EXPECT_EQ(old_session_line(*window), "WARNING: From an old session (age is 2)");
    // The second reload must replace the text of the line. A second line would raise this count,
    // and growing the scene again would break the height check that follows.
    EXPECT_EQ(lines(), 1);
    EXPECT_DOUBLE_EQ(scene(*window).sceneRect().height(), height + line_height);

    // Options are shared by the whole program, so the value is reset right after the session is
    // announced and before the wait, where a failure can no longer leave it on for later tests.
    // The window therefore has to decide to close while new_session_created runs.
    Options::set_value(close_windows_on_load.name(), "on");
    ProcessCompiler::CSP::CSPSession third_reload;
    tracker.new_session_created(third_reload);
    Options::reset_value(close_windows_on_load.name());
    EXPECT_TRUE(wait_until_closed(window));
}

// The console and the assertion information window open the graph windows through the table of openers.
TEST_F(GraphWindowBaseTest, TheOpenersShowTheGraphWindows)
{
    install_viewer_openers();
    // Looks through the application's top-level widgets because the openers hand back no window.
    // Hidden ones are skipped, so a window that has closed but is not yet deleted does not count.
    auto const shown = [] {
        std::vector<GraphWindow*> windows;
        for (QWidget* const widget : QApplication::topLevelWidgets())
            if (auto* const window = qobject_cast<GraphWindow*>(widget); window != nullptr && window->isVisible())
                windows.push_back(window);
        return windows;
    };
    boost::intrusive_ptr<Machine> const m = machine("M");
    std::unique_ptr<Node> const root = m->root_node();
    ViewerOpeners::machine_graph()(session(), tracker, ProcessCompiler::SemanticModel::T, m, *root);
    // Exactly one window is expected, which relies on earlier tests having closed theirs in the
    // fixture's destructor.
    ASSERT_EQ(shown().size(), 1u);
    QPointer<MachineGraphWindow> const graph = qobject_cast<MachineGraphWindow*>(shown().front());
    ASSERT_FALSE(graph.isNull());
    // The window has no parent to delete it, so this attribute is what frees it once the user
    // closes it.
    EXPECT_TRUE(graph->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(graph->parent(), nullptr);
    ASSERT_TRUE(wait_until_drawn(graph));
    EXPECT_TRUE(graph->windowTitle() == "M");

    ViewerOpeners::communication_graph()(session(), tracker, high_level_machine("Four"));
    ASSERT_EQ(shown().size(), 2u);
    QPointer<CommunicationGraphWindow> communication;
    // The order of top-level widgets is not fixed, so the new window is found by its type and not
    // by its position.
    for (GraphWindow* const window : shown())
        if (auto* const candidate = qobject_cast<CommunicationGraphWindow*>(window))
            communication = candidate;
    ASSERT_FALSE(communication.isNull());
    EXPECT_TRUE(communication->testAttribute(Qt::WA_DeleteOnClose));
    // The machine graph has already sent one "Rendering" message, so this window's drawing is the
    // second. Waiting for one would succeed before it had drawn anything.
    EXPECT_TRUE(wait_until_drawn(communication, 2));
}

} // namespace
} // namespace Corvane::GUI
