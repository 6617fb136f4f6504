// The status light: its disc per status, the busy light's pie, the one shared animation, and the hover
// darkening.
#include <memory>

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>

#include <gtest/gtest.h>

#include "core/theme.h"
#include "event_loop.h"
#include "gui/widgets/circular_progress_indicator.h"
#include "pictures.h"
#include "widget_fixtures.h"

namespace Corvane::GUI {
namespace {

using namespace Testing;
using Status = CircularProgressIndicator::Status;

Theme const& theme()
{
    return *Theme::instance();
}

CircularProgressIndicatorAnimator& animator()
{
    return CircularProgressIndicatorAnimator::shared();
}

// As 8-bit channels, as images hold them.
QRgb pixel(QImage const& image, int x, int y)
{
    return image.pixel(x, y);
}

// The smallest rectangle holding every pixel that is not fully transparent.
QRect painted_area(QImage const& image)
{
    // Starts as a null rectangle, which a union ignores, so an image without a painted pixel gives
    // a null result. Faint antialiased pixels count as painted too.
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// Counts the paint events that reach a widget.
class PaintCounter : public QObject {
public:
    // The filter does not own the widget, and Qt removes it by itself when the counter is
    // destroyed.
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // Returning false passes the event on, so the widget still paints while it is being
        // counted.
        return false;
    }
    int count = 0;
};

// The height of 11 leaves (11 - 5) / 2 = 3 whole pixels above the disc, so it covers rows 3 to 7
// and its centre pixel is (2, 5).
TEST(CircularProgressIndicator, ANewLightIsAFivePixelInactiveDiscAtTheLeftEdgeCentredVertically)
{
    CircularProgressIndicator light(nullptr);
    light.resize(20, 11);
    EXPECT_EQ(light.status(), CircularProgressIndicator::Inactive);
    EXPECT_EQ(light.diameter(), 5.0);
    QImage const image = render_widget(light);
    EXPECT_EQ(painted_area(image), QRect(0, 3, 5, 5));
    EXPECT_EQ(pixel(image, 2, 5), theme().inactive_traffic_light_color().rgba());
}

TEST(CircularProgressIndicator, TheColourAtTheDiscsCentreFollowsTheStatus)
{
    struct Case {
        char const* name;
        Status status;
        int minimum, maximum;
        QColor expected;
    };
    // The colours are written out instead of read from the theme, so a changed theme colour fails
    // here as well. The last case has minimum equal to maximum, where no fraction can be computed;
    // the light is then expected to show a full yellow disc.
    Case const cases[] = {
        {"inactive", CircularProgressIndicator::Inactive, 0, 100, QColor(38, 139, 210)},
        {"succeeded", CircularProgressIndicator::Succeeded, 0, 100, QColor(133, 153, 0)},
        {"failed", CircularProgressIndicator::Failed, 0, 100, QColor(220, 50, 47)},
        {"busy with an empty range", CircularProgressIndicator::Busy, 0, 0, QColor(181, 137, 0)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CircularProgressIndicator light(nullptr);
        light.resize(20, 20);
        light.setDiameter(20);
        light.setMinimum(c.minimum);
        light.setMaximum(c.maximum);
        light.setStatus(c.status);
        QImage const image = render_widget(light);
        EXPECT_EQ(pixel(image, 10, 10), c.expected.rgba());
        // The whole inner disc, not only its centre.
        for (QPoint const p : {QPoint(10, 4), QPoint(16, 10), QPoint(10, 16), QPoint(4, 10)})
            EXPECT_EQ(pixel(image, p.x(), p.y()), c.expected.rgba()) << p.x() << ", " << p.y();
    }
}

TEST(CircularProgressIndicator, AQuarterOfTheRangeFillsTheInnerDiscFromTwelveToThreeOClock)
{
    CircularProgressIndicator light(nullptr);
    light.resize(40, 40);
    light.setDiameter(40);
    // The range is not set here, so 25 is a quarter only as long as a new light runs from 0 to
    // 100.
    light.setValue(25);
    light.setStatus(CircularProgressIndicator::Busy);
    QImage const image = render_widget(light);
    QColor const filled = theme().yellow_traffic_light_color();
    QColor const empty = theme().base_color();
    struct Sample {
        QPoint point;
        QColor expected;
    };
    // The centre is (20, 20). The point (27, 13) lies in the middle of the upper right quarter,
    // while (22, 8) and (32, 18) lie 2 pixels inside its two edges. Their neighbours (18, 8) and
    // (32, 22) lie 2 pixels beyond the edges, so a pie that starts or ends wrongly by more than a
    // few degrees is noticed.
    Sample const samples[] = {
        {{27, 13}, filled}, {{22, 8}, filled}, {{32, 18}, filled}, // upper right
        {{18, 8}, empty},   {{13, 13}, empty}, {{13, 27}, empty}, // left of twelve, the lower left
        {{27, 27}, empty},  {{32, 22}, empty}, // below three
    };
    for (Sample const& s : samples)
        EXPECT_EQ(pixel(image, s.point.x(), s.point.y()), s.expected.rgba()) << s.point.x() << ", " << s.point.y();
}

TEST(CircularProgressIndicator, BusyLightsShareOneAnimationThatStopsWithTheLastOne)
{
    // The animator is shared by the whole program, so a busy light left over from another test
    // would spoil every check below.
    ASSERT_TRUE(animator().indicators().isEmpty());
    QWidget window;
    auto* const layout = new QHBoxLayout(&window);
    auto* const first = new CircularProgressIndicator(&window);
    auto* const second = new CircularProgressIndicator(&window);
    for (auto* const light : {first, second}) {
        light->setFixedSize(20, 20);
        layout->addWidget(light);
    }
    ASSERT_TRUE(show_active(window));

    first->setStatus(CircularProgressIndicator::Busy);
    second->setStatus(CircularProgressIndicator::Busy);
    EXPECT_EQ(animator().state(), QAbstractAnimation::Running);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces. The set with one element further down needs none.
    EXPECT_EQ(animator().indicators(), (QSet<CircularProgressIndicator*>{first, second}));
    EXPECT_EQ(animator().duration(), 750);
    // A loop count of -1 repeats the 750 millisecond turn until the animation is stopped.
    EXPECT_EQ(animator().loopCount(), -1);

    first->setStatus(CircularProgressIndicator::Succeeded);
    EXPECT_EQ(animator().state(), QAbstractAnimation::Running);
    EXPECT_EQ(animator().indicators(), QSet<CircularProgressIndicator*>{second});
    // The other one keeps turning: the animation repaints it, its angle running down.
    PaintCounter painted(*second);
    double const angle = animator().currentValue().toDouble();
    EXPECT_TRUE(handle_events_until([&] { return painted.count >= 3; }, 5000));
    // Only a difference is asked for, not a smaller angle, because the value starts over with each
    // loop.
    EXPECT_NE(animator().currentValue().toDouble(), angle);

    second->setStatus(CircularProgressIndicator::Failed);
    EXPECT_EQ(animator().state(), QAbstractAnimation::Stopped);
    EXPECT_TRUE(animator().indicators().isEmpty());

    // A busy light that goes away leaves the animation too.
    auto doomed = std::make_unique<CircularProgressIndicator>(nullptr);
    // This light is never shown, so the status alone is what enters it into the animation.
    doomed->setStatus(CircularProgressIndicator::Busy);
    EXPECT_EQ(animator().state(), QAbstractAnimation::Running);
    // The animator holds plain pointers. A light that did not take itself out on destruction would
    // leave a dangling one for the next step of the animation.
    doomed.reset();
    EXPECT_EQ(animator().state(), QAbstractAnimation::Stopped);
    EXPECT_TRUE(animator().indicators().isEmpty());
}

// What the window shows is read from its backing store, so only paints that happened count.
TEST(CircularProgressIndicator, HoverRepaintsASucceededLightAtOnceAndStatusZeroDoesNotRepaintIt)
{
    QWidget window;
    window.resize(40, 40);
    auto* const light = new CircularProgressIndicator(&window);
    // The light's centre (10, 10) is therefore pixel (20, 20) of the window, the one read
    // throughout this test.
    light->setGeometry(10, 10, 20, 20);
    light->setDiameter(20);
    ASSERT_TRUE(show_active(window));
    light->setStatus(CircularProgressIndicator::Succeeded);
    QRgb const green = theme().green_traffic_light_color().rgba();
    QRgb const darker = theme().green_traffic_light_color().darker(120).rgba();
    EXPECT_EQ(pixel(shown_image(window), 20, 20), green);

    // QApplication sets this attribute when it handles the real pointer, but an event passed to
    // sendEvent does not. It is set before the event so that underMouse() already gives the new
    // answer while the event is handled, and cleared before the leave event for the same reason.
    light->setAttribute(Qt::WA_UnderMouse, true);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(light, &enter);
    EXPECT_EQ(pixel(shown_image(window), 20, 20), darker);
    light->setAttribute(Qt::WA_UnderMouse, false);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(light, &leave);
    EXPECT_EQ(pixel(shown_image(window), 20, 20), green);

    // The real pointer gives the same.
    ASSERT_TRUE(move_pointer(*light, QPoint(10, 10)));
    EXPECT_EQ(pixel(shown_image(window), 20, 20), darker);
    ASSERT_TRUE(move_pointer(*light, QPoint(-5, -5), false));
    EXPECT_EQ(pixel(shown_image(window), 20, 20), green);

    light->setStatus(CircularProgressIndicator::Inactive);
    // A queued update() would be delivered here, so the green that remains shows that the change
    // to Inactive scheduled no paint.
    QApplication::processEvents();
    EXPECT_EQ(pixel(shown_image(window), 20, 20), green);
    // repaint() paints at once. The inactive colour then proves that the new status had been
    // stored and only the painting was missing.
    light->repaint();
    EXPECT_EQ(pixel(shown_image(window), 20, 20), theme().inactive_traffic_light_color().rgba());
}

TEST(CircularProgressIndicator, PictureOfTheFourLights)
{
    QWidget window;
    window.setAutoFillBackground(true);
    window.setPalette(theme().palette());
    auto* const layout = new QHBoxLayout(&window);
    for (Status const status : {CircularProgressIndicator::Inactive, CircularProgressIndicator::Busy,
                                CircularProgressIndicator::Succeeded, CircularProgressIndicator::Failed}) {
        auto* const light = new CircularProgressIndicator(&window);
        light->setFixedSize(24, 24);
        light->setDiameter(20);
        // Gives the busy light a partly filled pie; the value is set on all four to keep the loop
        // uniform.
        light->setValue(60);
        light->setStatus(status);
        layout->addWidget(light);
    }
    ASSERT_TRUE(show_active(window));
    save_picture(window, widgets_issue, QStringLiteral("status_lights"));
    // Takes the busy light out of the shared animation, which stops with it, before the window is
    // destroyed.
    for (auto* const light : window.findChildren<CircularProgressIndicator*>())
        light->setStatus(CircularProgressIndicator::Succeeded);
}

} // namespace
} // namespace Corvane::GUI
