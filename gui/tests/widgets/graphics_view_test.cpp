// The extended graphics view's clamped zoom, visible rectangle and double click offered to the scene, and
// the extended scene's release that falls through to the items under the cursor.
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "graphics_items.h"
#include "gui/debug_viewer/extended_graphics_scene.h"
#include "gui/debug_viewer/extended_graphics_view.h"
#include "widget_fixtures.h"

namespace Corvane::GUI {
namespace {

using namespace Testing;

// Delivers double clicks to the handler directly, so that the event's own accepted flag is seen.
class View : public ExtendedGraphicsView {
public:
    using ExtendedGraphicsView::ExtendedGraphicsView;
    using ExtendedGraphicsView::mouseDoubleClickEvent;
};

// A view without frame or scroll bars over a large scene, so that the viewport keeps its size.
class ViewOverLargeScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Even at a scale of 0.5 the scene is 1000 pixels wide and high, more than the viewport,
        // so the scroll bars keep a range and the scene is not centred.
        scene.setSceneRect(0, 0, 2000, 2000);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The visible rectangle is one less than the viewport, so 301 by 201 gives round 300 by
        // 200 at a scale of 1.
        view.resize(301, 201);
        ASSERT_TRUE(show_active(view));
    }

    double horizontal_scale() const { return view.scaleFactor().first; }
    double vertical_scale() const { return view.scaleFactor().second; }

    ExtendedGraphicsScene scene;
    View view{&scene};
};

TEST_F(ViewOverLargeScene, ZoomingInStopsAtAScaleOfTwoOnEachAxisAndZoomingOutOnlyAtZero)
{
    // Scaling multiplies the present factors, which need not start at 1 (see the 1.01 and 1.02 of
    // the untransformed view below), so dividing by them lands on exactly 1.6.
    view.scale(1.6 / horizontal_scale(), 1.6 / vertical_scale());
    EXPECT_DOUBLE_EQ(horizontal_scale(), 1.6);
    EXPECT_DOUBLE_EQ(vertical_scale(), 1.6);
    // 1.6 * 1.4 would be 2.24, so both axes stop at 2.0.
    view.scale(1.4, 1.4);
    EXPECT_DOUBLE_EQ(horizontal_scale(), 2.0);
    EXPECT_DOUBLE_EQ(vertical_scale(), 2.0);
    // The whole matrix is kept and compared exactly, so that even a tiny drift from repeated
    // zooming at the limit would show.
    QTransform const at_the_clamp = view.transform();
    view.scale(1.4, 1.4);
    view.scale(1.01, 1.01);
    EXPECT_EQ(view.transform(), at_the_clamp);

    // Each axis is clamped by itself: the horizontal one falls to 2.0 * 0.25 = 0.5 while the
    // vertical one stays at its limit.
    view.scale(0.25, 1.0);
    EXPECT_DOUBLE_EQ(horizontal_scale(), 0.5);
    EXPECT_DOUBLE_EQ(vertical_scale(), 2.0);
    view.scale(0.01, 1.0);
    EXPECT_DOUBLE_EQ(horizontal_scale(), 0.005);
    // Negative factors would mirror the view; the scale stops at 0 instead. This has to come last,
    // because no further multiplication leads away from 0.
    view.scale(-1.0, -1.0);
    EXPECT_EQ(view.transform().m11(), 0.0);
    EXPECT_EQ(view.transform().m22(), 0.0);
}

TEST_F(ViewOverLargeScene, TheVisibleRectangleFollowsTheScrollBarsAndTheTransform)
{
    ASSERT_EQ(view.viewport()->size(), QSize(301, 201));
    // The scroll values are in viewport pixels and the expected rectangle in scene units, so both
    // offset and size are divided by the scale: at 2.0, scroll values of 100 and 60 give a corner
    // of (50, 30), and 300 by 200 becomes 150 by 100.
    struct Case {
        double scale;
        int horizontal, vertical;
        QRectF expected;
    };
    Case const cases[] = {
        {1.0, 0, 0, QRectF(0, 0, 300, 200)},
        {1.0, 40, 30, QRectF(40, 30, 300, 200)},
        {2.0, 100, 60, QRectF(50, 30, 150, 100)},
        {0.5, 0, 0, QRectF(0, 0, 600, 400)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        // The transform goes first, because changing it alters the scroll bars' ranges and may
        // move their values.
        view.setTransform(QTransform::fromScale(c.scale, c.scale));
        view.horizontalScrollBar()->setValue(c.horizontal);
        view.verticalScrollBar()->setValue(c.vertical);
        EXPECT_EQ(view.visibleRect(), c.expected);
    }
    view.setTransform(QTransform());
    view.horizontalScrollBar()->setValue(0);
    view.verticalScrollBar()->setValue(0);
    // The centre is that of the visible rectangle of 300 by 200, not of the 301 by 201 viewport.
    EXPECT_EQ(view.centerPoint(), QPointF(150, 100));
}

TEST(ExtendedGraphicsView, TheVisibleRectangleOfAnUntransformedViewIsOneLessThanTheViewport)
{
    QGraphicsScene scene(0, 0, 1000, 1000);
    ExtendedGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(101, 51);
    ASSERT_TRUE(show_active(view));
    view.horizontalScrollBar()->setValue(0);
    view.verticalScrollBar()->setValue(0);
    EXPECT_EQ(view.visibleRect(), QRectF(0, 0, 100, 50));
    // The factors are the viewport's size over the visible rectangle's: 101 / 100 and 51 / 50.
    // Even without a transform they are therefore a little above 1.
    EXPECT_EQ(view.scaleFactor(), std::make_pair(1.01, 1.02));
}

QMouseEvent double_click_at(QWidget& viewport, QPoint position)
{
    // A new event starts out accepted, so a test that finds it unaccepted knows that the handler
    // cleared the flag.
    return QMouseEvent(QEvent::MouseButtonDblClick, position, viewport.mapToGlobal(position), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
}

// The release that follows a double click, which ends the grab of an item that took the click.
void release_at(QWidget& viewport, QPoint position)
{
    // The buttons argument is the state after the event, hence none for a release, while the
    // button argument names the one that was let go.
    QMouseEvent release(QEvent::MouseButtonRelease, position, viewport.mapToGlobal(position), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&viewport, &release);
}

// Keeps the order of the log and drops the other kinds of event, since an item that took a double
// click also logs the release that follows.
std::vector<QPointF> double_clicks(std::vector<ReceivedMouseEvent> const& log)
{
    std::vector<QPointF> positions;
    for (ReceivedMouseEvent const& event : log) {
        if (event.type == QEvent::GraphicsSceneMouseDoubleClick)
            positions.push_back(event.position);
    }
    return positions;
}

TEST_F(ViewOverLargeScene, ADoubleClickIsOfferedToTheSceneAndAcceptedOnlyWhenAnItemTookIt)
{
    std::vector<ReceivedMouseEvent> log;
    auto* const item = new RecordingItem("item", QRectF(0, 0, 40, 40), log);
    item->setPos(20, 30);
    item->accepts_double_click = true;
    scene.addItem(item);
    view.horizontalScrollBar()->setValue(0);
    view.verticalScrollBar()->setValue(0);

    // With both scroll bars at 0 and no transform, viewport and scene coordinates agree. The item
    // stands at (20, 30), so (30, 50) is (10, 20) in its own coordinates.
    QMouseEvent on_item = double_click_at(*view.viewport(), QPoint(30, 50));
    view.mouseDoubleClickEvent(&on_item);
    release_at(*view.viewport(), QPoint(30, 50));
    EXPECT_TRUE(on_item.isAccepted());
    EXPECT_EQ(double_clicks(log), std::vector<QPointF>{QPointF(10, 20)});

    log.clear();
    // The item covers 20 to 60 across and 30 to 70 down, so this point is on empty canvas.
    QMouseEvent on_canvas = double_click_at(*view.viewport(), QPoint(200, 150));
    view.mouseDoubleClickEvent(&on_canvas);
    release_at(*view.viewport(), QPoint(200, 150));
    EXPECT_FALSE(on_canvas.isAccepted());
    EXPECT_TRUE(double_clicks(log).empty());

    // An item that ignores double clicks leaves the event unaccepted too.
    item->accepts_double_click = false;
    QMouseEvent ignored = double_click_at(*view.viewport(), QPoint(30, 50));
    view.mouseDoubleClickEvent(&ignored);
    EXPECT_FALSE(ignored.isAccepted());
    // The item was still asked: it logged the click before refusing it.
    EXPECT_EQ(double_clicks(log), std::vector<QPointF>{QPointF(10, 20)});
}

// Two stacked items: the upper one at z 1 overlaps the lower one.
class StackedItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lower item covers 10 to 110 on both axes and the upper one 30 to 80, so (50, 50)
        // lies in both.
        lower->setPos(10, 10);
        upper->setPos(30, 30);
        upper->setZValue(1);
        lower->accepts_release = true;
        scene.addItem(lower);
        scene.addItem(upper);
    }

    // Sends the event straight to the scene, with no view involved, and returns whether it was
    // accepted. Delivery is synchronous, so the flag is final when it is read.
    bool send(QEvent::Type type, QPointF scene_position)
    {
        QGraphicsSceneMouseEvent event(type);
        // Only the scene position is filled in; the item positions in the log have to be worked
        // out from it on the way.
        event.setScenePos(scene_position);
        event.setButton(Qt::LeftButton);
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        QApplication::sendEvent(&scene, &event);
        return event.isAccepted();
    }

    // The log is declared before the scene, so it outlives the items that refer to it, which the
    // scene deletes.
    std::vector<ReceivedMouseEvent> log;
    ExtendedGraphicsScene scene;
    // Created without an owner; SetUp hands both items to the scene.
    RecordingItem* lower = new RecordingItem("lower", QRectF(0, 0, 100, 100), log);
    RecordingItem* upper = new RecordingItem("upper", QRectF(0, 0, 50, 50), log);
};

TEST_F(StackedItems, AReleaseNobodyTookFallsThroughFromTheUpperToTheLowerItem)
{
    // No press came before, so no item holds the mouse. The upper item is asked first and refuses,
    // then the lower one accepts. Each sees the point relative to its own corner: 50 - 30 = 20 and
    // 50 - 10 = 40.
    EXPECT_TRUE(send(QEvent::GraphicsSceneMouseRelease, QPointF(50, 50)));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].item, "upper");
    EXPECT_EQ(log[0].position, QPointF(20, 20));
    EXPECT_EQ(log[1].item, "lower");
    EXPECT_EQ(log[1].position, QPointF(40, 40));
}

TEST_F(StackedItems, AReleaseOverEmptyCanvasOrItemsThatIgnoreItStaysUnaccepted)
{
    EXPECT_FALSE(send(QEvent::GraphicsSceneMouseRelease, QPointF(300, 300)));
    EXPECT_TRUE(log.empty());
    lower->accepts_release = false;
    EXPECT_FALSE(send(QEvent::GraphicsSceneMouseRelease, QPointF(50, 50)));
    // Both items were asked once and refused, so the refusal does not come from skipping them.
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(StackedItems, AReleaseThatTheGrabberAcceptsReachesNoOtherItem)
{
    // Accepting the press is what makes the upper item the mouse grabber.
    upper->accepts_press = true;
    upper->accepts_release = true;
    EXPECT_TRUE(send(QEvent::GraphicsSceneMousePress, QPointF(50, 50)));
    ASSERT_EQ(scene.mouseGrabberItem(), upper);
    // Drops the entry of the press, so that the count below covers the release alone.
    log.clear();
    EXPECT_TRUE(send(QEvent::GraphicsSceneMouseRelease, QPointF(50, 50)));
    // The lower item would accept a release as well, so a single entry shows that it was not
    // asked.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].item, "upper");
}

} // namespace
} // namespace Corvane::GUI
