// The busy overlay: delayed and direct starts, fades, the cancel control within the ring, the focus taken
// and given back, and the parent's size followed.
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "event_loop.h"
#include "gui/widgets/progress_spinner.h"
#include "paint_recorder.h"
#include "pictures.h"
#include "runtime/cancellation.h"
#include "widget_fixtures.h"

namespace Corvane::GUI {
namespace {

using namespace Testing;

// A window with two line edits and a spinner over the whole window; the first edit has the focus.
class SpinnerWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(320, 240);
        auto* const layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        layout->addStretch();
        spinner = new ProgressSpinner(&window);
        ASSERT_TRUE(show_active(window));
        first->setFocus();
        ASSERT_TRUE(handle_events_until([&] { return QApplication::focusWidget() == first; }, 5000));
    }

    // Starts the spinner and waits until it has faded in.
    void start_steady()
    {
        spinner->start();
        ASSERT_TRUE(handle_events_until([&] { return spinner->alpha() == 0.9; }, 5000));
    }

    QPoint centre() const { return QPoint(spinner->width() / 2, spinner->height() / 2); }

    QWidget window;
    QLineEdit* first = new QLineEdit;
    QLineEdit* second = new QLineEdit;
    ProgressSpinner* spinner = nullptr;
};

TEST_F(SpinnerWindow, ADelayedStartStoppedEarlyDrawsNothingHidesAtOnceAndGivesTheFocusBack)
{
    spinner->startAfterDelay();
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), spinner);
    QTest::qWait(100);
    EXPECT_TRUE(fully_transparent(render_widget(*spinner)));
    EXPECT_EQ(spinner->alpha(), 0.0);

    spinner->stop();
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), first);
    // The delay has passed: the stopped start never comes.
    QTest::qWait(350);
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_EQ(spinner->alpha(), 0.0);
}

TEST_F(SpinnerWindow, StartFadesInWithin250MillisecondsAndTheMessageIsDrawnOpaqueUnderTheRing)
{
    spinner->setMessageWithEllipsis(QStringLiteral("Running"));
    QElapsedTimer clock;
    clock.start();
    spinner->start();
    EXPECT_EQ(spinner->alpha(), 0.0);
    EXPECT_EQ(QApplication::focusWidget(), spinner);

    // While fading in, the message is not faded.
    PaintRecorder fading(spinner->size());
    spinner->render(&fading);
    ASSERT_EQ(fading.texts().size(), 1u);
    PaintedText const& label = fading.texts().front();
    EXPECT_EQ(label.text, QStringLiteral("Running") + ellipsis());
    EXPECT_EQ(label.opacity, 1.0);
    QFontMetrics const metrics(spinner->font());
    EXPECT_EQ(label.position, QPointF(centre().x() - static_cast<int>(metrics.horizontalAdvance(label.text) * 0.5),
                                      centre().y() + 17 + metrics.height() + 3));

    EXPECT_TRUE(handle_events_until([&] { return spinner->alpha() == 0.9; }, 250))
        << "alpha " << spinner->alpha() << " after " << clock.elapsed() << " ms";
    save_picture(window, widgets_issue, QStringLiteral("spinner_running"));
}

// The dark box holds the whole message with room to spare: the messages of the console, the debugger, the
// probe window and the main window.
TEST_F(SpinnerWindow, TheBoxFitsItsMessage)
{
    start_steady();
    for (QString const message :
         {QStringLiteral("Running"), QStringLiteral("Dividing"), QStringLiteral("Cancelling"),
          QStringLiteral("Evaluating"), QStringLiteral("Shutting Down")}) {
        SCOPED_TRACE(message.toStdString());
        spinner->setMessageWithEllipsis(message);
        QImage const image = render_widget(*spinner);
        // The label's opaque white pixels, and the box's dark ones.
        QRect label;
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                QColor const pixel = image.pixelColor(x, y);
                if (pixel.alpha() > 200 && pixel.red() > 180)
                    label |= QRect(x, y, 1, 1);
                else if (pixel.alpha() > 150 && pixel.red() < 100)
                    box |= QRect(x, y, 1, 1);
            }
        ASSERT_FALSE(label.isEmpty());
        EXPECT_TRUE(box.adjusted(4, 4, -4, -4).contains(label)) << "label " << label.x() << "," << label.y() << " "
                                                                << label.width() << "x" << label.height() << " box "
                                                                << box.x() << "," << box.y() << " " << box.width()
                                                                << "x" << box.height();
    }
    spinner->setMessageWithEllipsis(QStringLiteral("Cancelling"));
    spinner->update();
    save_picture(window, widgets_issue, QStringLiteral("spinner_cancelling"));
}

TEST_F(SpinnerWindow, StartWhileRunningOrFadingOutDoesNothingAndAStartDuringTheFadeOutIsLost)
{
    start_steady();
    spinner->start();
    EXPECT_EQ(spinner->alpha(), 0.9);

    spinner->stop();
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_TRUE(spinner->isVisible());
    spinner->start();
    EXPECT_TRUE(handle_events_until([&] { return spinner->isHidden(); }, 5000));
    EXPECT_EQ(spinner->alpha(), 0.0);
    EXPECT_EQ(QApplication::focusWidget(), first);
}

TEST_F(SpinnerWindow, StopOnAHiddenSpinnerOnlyGivesBackTheFocus)
{
    spinner->stop();
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), first);

    // Waiting, then hidden by someone else: the focus it took still goes back to the first edit.
    spinner->startAfterDelay(10);
    spinner->hide();
    second->setFocus();
    spinner->stop();
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_EQ(spinner->alpha(), 0.0);
}

TEST_F(SpinnerWindow, FollowsTheSizeOfItsParent)
{
    EXPECT_EQ(spinner->geometry(), window.rect());
    window.resize(400, 300);
    EXPECT_EQ(spinner->geometry(), QRect(0, 0, 400, 300));
}

TEST(ProgressSpinner, MessageWithEllipsisEndsWithTheOneEllipsisCharacter)
{
    QWidget parent;
    ProgressSpinner spinner(&parent);
    spinner.setMessageWithEllipsis(QStringLiteral("Dividing"));
    EXPECT_EQ(spinner.message(), QStringLiteral("Dividing") + ellipsis());
    EXPECT_EQ(spinner.message().size(), 9);
}

TEST_F(SpinnerWindow, AReleaseWithinTheRingCancelsOnlyWhenACancellerIsSet)
{
    start_steady();
    QSignalSpy cancelled(spinner, SIGNAL(cancelled()));

    // Over the control the ring gives way to a white disc with a dark cross and the label "Cancel",
    // whether or not a canceller is set; a release there cancels nothing without one.
    ASSERT_TRUE(move_pointer(*spinner, centre()));
    PaintRecorder hovered(spinner->size());
    spinner->render(&hovered);
    ASSERT_EQ(hovered.texts().size(), 1u);
    EXPECT_EQ(hovered.texts().front().text, QStringLiteral("Cancel"));
    QImage const disc = render_widget(*spinner);
    EXPECT_GT(qGray(disc.pixel(centre() + QPoint(-3, 6))), 200);
    save_picture(window, widgets_issue, QStringLiteral("spinner_cancel"));
    QTest::mouseClick(spinner, Qt::LeftButton, {}, centre());
    EXPECT_EQ(cancelled.count(), 0);

    // The pointer's distance from the centre decides, up to the ring's radius of 17 pixels.
    struct Case {
        QPoint offset;
        bool over_control;
    };
    Case const cases[] = {
        {{0, 0}, true},    {{17, 0}, true},  {{0, -17}, true}, {{12, 12}, true},    {{-12, 12}, true},
        {{13, 12}, false}, {{18, 0}, false}, {{0, 18}, false}, {{-60, -40}, false},
    };
    Canceller canceller;
    spinner->setAllowCancel(&canceller);
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset (" << c.offset.x() << ", " << c.offset.y() << ")");
        canceller.reset();
        cancelled.clear();
        ASSERT_TRUE(move_pointer(*spinner, centre() + c.offset));
        QTest::mouseClick(spinner, Qt::LeftButton, {}, centre() + c.offset);
        EXPECT_EQ(canceller.cancelled(), c.over_control);
        EXPECT_EQ(cancelled.count(), c.over_control ? 1 : 0);
    }
}

TEST_F(SpinnerWindow, TheFocusIsNotGivenBackToAWidgetDestroyedMeanwhile)
{
    auto* const doomed = new QLineEdit(&window);
    doomed->show();
    doomed->setFocus();
    ASSERT_TRUE(handle_events_until([&] { return QApplication::focusWidget() == doomed; }, 5000));
    spinner->start();
    delete doomed;
    spinner->stop();
    EXPECT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(handle_events_until([&] { return spinner->isHidden(); }, 5000));
}

TEST_F(SpinnerWindow, TheFocusIsNotGivenBackToAWidgetOfAnotherWindow)
{
    QWidget other;
    other.resize(200, 150);
    ProgressSpinner elsewhere(&other);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    ASSERT_TRUE(show_active(window));
    first->setFocus();
    ASSERT_TRUE(handle_events_until([&] { return QApplication::focusWidget() == first; }, 5000));

    elsewhere.start();
    second->setFocus();
    ASSERT_TRUE(handle_events_until([&] { return QApplication::focusWidget() == second; }, 5000));
    elsewhere.stop();
    EXPECT_EQ(QApplication::focusWidget(), second);
}

} // namespace
} // namespace Corvane::GUI
