// The maps-style view: the custom-zoom test, fitting on show and on scene changes until the user zooms,
// the wheel, double click and gestures, and the clamp that fits alone may pass.
#include <cmath>
#include <limits>
#include <vector>

#include <QApplication>
#include <QGestureEvent>
#include <QGraphicsRectItem>
#include <QPanGesture>
#include <QPinchGesture>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "event_loop.h"
#include "graphics_items.h"
#include "gui/widgets/maps_style_view.h"
#include "pictures.h"
#include "widget_fixtures.h"

namespace Corvane::GUI {
namespace {

using namespace Testing;

// Either of two tests makes the zoom custom: the shift of the corner relative to the scene's left
// and top, or the change in size relative to its width and height. Each needs more than a tenth on
// both axes, so one axis alone is not enough.
TEST(MapsStyleView, TheZoomIsCustomWhenTheVisibleRectangleIsFarFromTheSceneRectangle)
{
    struct Case {
        char const* name;
        QRectF scene, visible;
        bool custom;
    };
    // A shift of (20, 40) against a corner of (100, 200) is 0.2 on both axes and passes; (5, 40)
    // gives 0.05 and 0.2 and does not. With a corner at 0, a shift of 0.5 divides to infinity and
    // passes, whereas no shift gives 0 / 0, which is not a number and fails every comparison.
    Case const cases[] = {
        {"equal rectangles", QRectF(10, 20, 100, 80), QRectF(10, 20, 100, 80), false},
        {"equal rectangles at the origin (0 over 0)", QRectF(0, 0, 100, 80), QRectF(0, 0, 100, 80), false},
        // Divided by a left and top of 0, any shift passes the position test, whatever the size.
        {"left and top 0, visible shifted", QRectF(0, 0, 100, 80), QRectF(0.5, 0.5, 100, 80), true},
        {"left and top 0, visible shifted and larger", QRectF(0, 0, 100, 80), QRectF(-3, -2, 104, 83), true},
        {"left and top 0, visible shifted on one axis", QRectF(0, 0, 100, 80), QRectF(5, 0, 100, 80), false},
        // The position test divides by left and top, not by width and height.
        {"shifted by a fifth of left and top", QRectF(100, 200, 1000, 1000), QRectF(120, 240, 1000, 1000), true},
        {"shifted by a twentieth of left", QRectF(100, 200, 1000, 1000), QRectF(105, 240, 1000, 1000), false},
        {"negative left and top (negative ratios)", QRectF(-100, -100, 200, 200), QRectF(-200, -200, 200, 200), false},
        {"a fifth smaller in both extents", QRectF(-50, -50, 100, 100), QRectF(-40, -40, 80, 80), true},
        {"a fifth larger in both extents", QRectF(-50, -50, 100, 100), QRectF(-60, -60, 120, 120), true},
        {"just over a tenth smaller", QRectF(-50, -50, 100, 100), QRectF(-45, -45, 89.9, 89.9), true},
        // 0.1 in single precision is a little more than 0.1.
        {"exactly a tenth smaller", QRectF(-50, -50, 100, 100), QRectF(-45, -45, 90, 90), false},
        {"less than a tenth in the width", QRectF(-50, -50, 100, 100), QRectF(-45, -45, 95, 60), false},
        {"less than a tenth in the height", QRectF(-50, -50, 100, 100), QRectF(-45, -45, 60, 95), false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(MapsStyleView::zoom_is_custom(c.scene, c.visible), c.custom) << c.name;
}

// A window of 400 by 300 with a view over a scene of one rectangle, left and top negative.
class MapsView : public ::testing::Test {
protected:
    // The view stays hidden, so that a test can attach its spies or change the box before the
    // first show fits the scene. Fitting 800 by 480 into this window needs a scale of about a half
    // at most, which leaves the zooms in these tests well below the limit of 2.
    void SetUp() override
    {
        box = new RecordingItem("box", QRectF(-400, -240, 800, 480), log);
        scene.addItem(box);
        view.setScene(&scene);
        view.resize(400, 300);
    }

    void show() { ASSERT_TRUE(show_active(view)); }

    double scale() const { return view.scaleFactor().first; }

    // Wheel and mouse events go to the viewport, as Qt delivers them, and reach the view through
    // its scroll area. Gestures are sent to the view itself.
    bool send_to_viewport(QEvent& event) { return QApplication::sendEvent(view.viewport(), &event); }

    void wheel(QPoint turn)
    {
        // The turn is passed as the angle, where 120 is one notch of an ordinary wheel; the pixel
        // distance stays null.
        QPointF const position(view.viewport()->width() / 2, view.viewport()->height() / 2);
        QWheelEvent event(position, view.viewport()->mapToGlobal(position.toPoint()), QPoint(), turn, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        send_to_viewport(event);
    }

    void double_click(QPoint position)
    {
        QMouseEvent event(QEvent::MouseButtonDblClick, position, view.viewport()->mapToGlobal(position), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        send_to_viewport(event);
        // The release ends the grab of an item that took the click, so that later events are not
        // sent to it.
        QMouseEvent release(QEvent::MouseButtonRelease, position, view.viewport()->mapToGlobal(position),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        send_to_viewport(release);
    }

    void pinch(double last_scale, double scale, bool scale_changed = true)
    {
        // The gesture may live on the stack, although the event only points to it, because
        // sendEvent returns after the handling is done.
        QPinchGesture gesture;
        gesture.setLastScaleFactor(last_scale);
        gesture.setScaleFactor(scale);
        // The flag is set separately from the factors, so a test can send a pinch whose factors
        // differ but which does not report a change.
        gesture.setChangeFlags(scale_changed ? QPinchGesture::ScaleFactorChanged : QPinchGesture::ChangeFlags());
        QGestureEvent event({&gesture});
        QApplication::sendEvent(&view, &event);
    }

    void pan(QPointF delta)
    {
        QPanGesture gesture;
        // With the last offset at 0, the gesture's delta is the whole offset.
        gesture.setLastOffset(QPointF(0, 0));
        gesture.setOffset(delta);
        QGestureEvent event({&gesture});
        QApplication::sendEvent(&view, &event);
    }

    // The scene area that the viewport shows. (The visible rectangle of the view is read from the scroll
    // bars, which stand at 0 while the scene is smaller than the viewport.)
    QRectF shown() const { return view.mapToScene(view.viewport()->rect()).boundingRect(); }

    // Whether the viewport shows the whole rectangle, centred to a pixel, and little more in one direction.
    bool fitted_to(QRectF const& rect) const
    {
        // Fitting keeps the proportions, so only one direction can be tight. In a viewport of 400
        // by 300, a rectangle of 800 by 480 is shown within 800 by 600: the width matches, but the
        // height is a quarter too large. Hence one direction within 5 percent is enough.
        QRectF const visible = shown();
        // mapFromScene rounds to whole pixels, which is why the centre may be off by one.
        QPointF const offset = view.mapFromScene(rect.center()) - QRectF(view.viewport()->rect()).center();
        return visible.contains(rect) && std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1 &&
               (std::abs(visible.width() - rect.width()) < rect.width() * 0.05 ||
                std::abs(visible.height() - rect.height()) < rect.height() * 0.05);
    }

    // Members are destroyed in reverse order: the view goes before the scene it shows, and the
    // scene with its items before the log they write to.
    std::vector<ReceivedMouseEvent> log;
    QGraphicsScene scene;
    RecordingItem* box = nullptr;
    MapsStyleView view;
};

TEST_F(MapsView, AFirstShowFitsTheSceneCentredAndAnnouncesTheScale)
{
    EXPECT_EQ(view.dragMode(), QGraphicsView::ScrollHandDrag);
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Attached before the show, because the fit happens during it.
    QSignalSpy changed(&view, SIGNAL(scale_factor_changed()));
    show();
    // Showing may resize the viewport more than once, so the exact number of signals is left open.
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(fitted_to(scene.sceneRect()));
    EXPECT_FALSE(view.currentZoomIsCustom());
}

TEST_F(MapsView, AGrowingSceneIsRefittedUntilTheUserZooms)
{
    show();
    // No scene rectangle was set, so it grows with the items. The view learns of that through the
    // event loop, hence the wait.
    scene.addRect(QRectF(500, 300, 100, 100));
    EXPECT_TRUE(handle_events_until([&] { return fitted_to(scene.sceneRect()); }, 5000));
    // Makes sure that the fit was judged against the grown rectangle, as the box alone ends at
    // (400, 240).
    EXPECT_TRUE(scene.sceneRect().contains(QPointF(590, 390)));

    view.scale(1.5, 1.5);
    ASSERT_TRUE(view.currentZoomIsCustom());
    QRectF const zoomed = shown();
    scene.addRect(QRectF(-900, -700, 50, 50));
    // Attached after the zoom, so that only signals caused by the growing scene are counted.
    QSignalSpy changed(&view, SIGNAL(scale_factor_changed()));
    // Waits until the scene has really grown; otherwise an unmoved view would prove nothing. The
    // further round of events gives a late refit the chance to show itself.
    ASSERT_TRUE(handle_events_until([&] { return scene.sceneRect().contains(QPointF(-890, -690)); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(shown(), zoomed);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(MapsView, EachWheelStepZoomsBy104AndAMostlyHorizontalTurnDoesNothing)
{
    show();
    QSignalSpy changed(&view, SIGNAL(scale_factor_changed()));
    double const fitted = scale();
    wheel(QPoint(0, 120));
    EXPECT_DOUBLE_EQ(scale(), fitted * 1.04);
    EXPECT_EQ(changed.count(), 1);
    // A step back undoes a step forward exactly. Multiplying by 0.96 instead would leave 1.04 *
    // 0.96 = 0.9984 of the scale.
    wheel(QPoint(0, -120));
    EXPECT_DOUBLE_EQ(scale(), fitted);
    // However large the turn, one event is one step.
    wheel(QPoint(0, 960));
    EXPECT_DOUBLE_EQ(scale(), fitted * 1.04);
    EXPECT_EQ(changed.count(), 3);

    QRectF const before = shown();
    wheel(QPoint(120, 0));
    // The turn has a vertical part of 30, but the horizontal 120 outweighs it, so the event is
    // ignored as a whole.
    wheel(QPoint(-120, 30));
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(MapsView, AfterAPanGestureTheWheelScrollsInsteadOfZooming)
{
    show();
    // Enlarges the scene beyond the viewport's height, to roughly 430 pixels against 300, since
    // the scroll bar would otherwise have no range to move in.
    view.scale(1.8, 1.8);
    QSignalSpy changed(&view, SIGNAL(scale_factor_changed()));
    // The gesture has to come before the wheel event: it is what switches the wheel from zooming
    // to scrolling.
    pan(QPointF(4, 3));
    EXPECT_EQ(changed.count(), 0);
    double const zoomed = scale();
    int const scrolled = view.verticalScrollBar()->value();
    wheel(QPoint(0, -120));
    EXPECT_DOUBLE_EQ(scale(), zoomed);
    // A negative turn scrolls down, which raises the scroll bar's value.
    EXPECT_GT(view.verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(MapsView, APinchZoomsByTheChangeOfItsScaleFactor)
{
    show();
    QSignalSpy changed(&view, SIGNAL(scale_factor_changed()));
    double const fitted = scale();
    pinch(1.0, 1.2);
    EXPECT_DOUBLE_EQ(scale(), fitted * 1.2);
    EXPECT_EQ(changed.count(), 1);
    // The factors are totals since the pinch began, so the zoom is their quotient, 1.32 / 1.2 =
    // 1.1, and the scale ends at 1.2 * 1.1 = 1.32 times the fit. Applying 1.32 itself would count
    // the earlier zoom twice.
    pinch(1.2, 1.32);
    EXPECT_DOUBLE_EQ(scale(), fitted * 1.32);
    // A last scale factor of exactly 0 counts as 1.
    pinch(0.0, 0.5);
    // 1.32 * 0.5 / 1 = 0.66; dividing by the 0 itself would give an infinite factor.
    EXPECT_DOUBLE_EQ(scale(), fitted * 0.66);
    // Without a change of the scale factor nothing zooms.
    pinch(1.0, 3.0, false);
    EXPECT_DOUBLE_EQ(scale(), fitted * 0.66);
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(MapsView, ADoubleClickOnEmptyCanvasZoomsBy14AndOneOnAnAcceptingItemDoesNot)
{
    box->accepts_double_click = true;
    show();
    QSignalSpy changed(&view, SIGNAL(scale_factor_changed()));
    double const fitted = scale();
    // The scene's origin is the middle of the box, wherever the fit has put it in the viewport.
    QPoint const on_box = view.mapFromScene(QPointF(0, 0));
    double_click(on_box);
    EXPECT_DOUBLE_EQ(scale(), fitted);
    EXPECT_EQ(changed.count(), 0);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().type, QEvent::GraphicsSceneMouseDoubleClick);

    // The width limits the fit, which leaves an empty strip of nearly 30 pixels above the box;
    // this point lies in it.
    double_click(QPoint(3, 3));
    EXPECT_DOUBLE_EQ(scale(), fitted * 1.4);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(view.currentZoomIsCustom());
}

TEST(MapsStyleView, AFitMayExceedAScaleOfTwoButTheUsersZoomsNeverDo)
{
    QGraphicsScene scene;
    // The drawing is only about 25 by 17 units with its outline, so filling the window takes a
    // scale of around 16, far beyond the limit of 2.
    scene.addEllipse(QRectF(-12, -8, 24, 16), QPen(Qt::darkBlue, 1), QBrush(QColor(38, 139, 210)));
    scene.addRect(QRectF(-6, -2, 12, 4), QPen(Qt::NoPen), QBrush(Qt::white));
    MapsStyleView view;
    view.setScene(&scene);
    view.resize(400, 300);
    ASSERT_TRUE(show_active(view));
    EXPECT_GT(view.scaleFactor().first, 2.0);
    save_picture(view, widgets_issue, QStringLiteral("maps_view_fitted"));

    // Each of the user's zooms brings the scale back within the clamp.
    struct Zoom {
        char const* name;
        // A plain function pointer is enough, as the lambdas below capture nothing and are given
        // the view.
        void (*zoom)(MapsStyleView&);
    };
    Zoom const zooms[] = {
        {"wheel",
         [](MapsStyleView& v) {
             QPointF const p(10, 10);
             QWheelEvent event(p, v.viewport()->mapToGlobal(p.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(v.viewport(), &event);
         }},
        {"double click",
         [](MapsStyleView& v) {
             QMouseEvent event(QEvent::MouseButtonDblClick, QPoint(3, 3), v.viewport()->mapToGlobal(QPoint(3, 3)),
                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(v.viewport(), &event);
         }},
        {"pinch",
         [](MapsStyleView& v) {
             QPinchGesture gesture;
             // The quotient of 1.5 would take a scale of 2 to 3 if nothing held it back.
             gesture.setLastScaleFactor(1.0);
             gesture.setScaleFactor(1.5);
             gesture.setChangeFlags(QPinchGesture::ScaleFactorChanged);
             QGestureEvent event({&gesture});
             QApplication::sendEvent(&v, &event);
         }},
    };
    // The zooms run one after another on the same view. The wheel starts from the large fitted
    // scale and has to bring it down, although it turns towards zooming in; the double click and
    // the pinch then start within the limit and must not leave it.
    for (Zoom const& z : zooms) {
        z.zoom(view);
        // The factor is the result of a calculation, so a tiny excess from rounding is allowed.
        EXPECT_LE(view.scaleFactor().first, 2.0 + 1e-12) << z.name;
        EXPECT_LE(view.scaleFactor().second, 2.0 + 1e-12) << z.name;
    }
}

} // namespace
} // namespace Corvane::GUI
