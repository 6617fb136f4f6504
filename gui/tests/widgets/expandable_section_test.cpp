// The expandable section's header geometry, its triangle turning and its children shown and hidden, and
// the triangle's clicks.
#include <QLabel>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "event_loop.h"
#include "gui/widgets/expandable_section.h"
#include "gui/widgets/rotateable_triangle.h"
#include "paint_recorder.h"
#include "pictures.h"
#include "widget_fixtures.h"

namespace Corvane::GUI {
namespace {

using namespace Testing;

// A font of the given pixel size.
QFont font_of_pixel_size(int pixels)
{
    QFont font;
    font.setPixelSize(pixels);
    return font;
}

// A section with the title "Child tasks" and two child labels, hidden as an owner hides them at first.
class Section : public ::testing::Test {
protected:
    void SetUp() override
    {
        section = new ExpandableSection(&window);
        auto* const layout = new QVBoxLayout(section);
        for (QLabel* child : children) {
            child->hide();
            layout->addWidget(child);
        }
        section->setTitle(QStringLiteral("Child tasks"));
        section->setTriangleSize(20, 8);
        triangle = section->findChild<RotateableTriangle*>();
        auto* const outer = new QVBoxLayout(&window);
        outer->addWidget(section);
        outer->addStretch();
        window.resize(240, 120);
    }

    bool children_visible() const { return children[0]->isVisible() && children[1]->isVisible(); }
    bool children_hidden() const { return children[0]->isHidden() && children[1]->isHidden(); }

    int running_animations() const
    {
        int running = 0;
        for (auto const* animation : triangle->findChildren<QPropertyAnimation*>())
            running += animation->state() == QAbstractAnimation::Running ? 1 : 0;
        return running;
    }

    QWidget window;
    ExpandableSection* section = nullptr;
    RotateableTriangle* triangle = nullptr;
    QLabel* children[2] = {new QLabel(QStringLiteral("Compiling P")), new QLabel(QStringLiteral("Checking P"))};
};

// The header is as high as the triangle's column is wide, or as the font when that is higher; the triangle
// is centred in the header's first square and the title starts right of the column.
TEST(ExpandableSection, ANewSectionIsCollapsedAndTheHeaderFollowsTheTriangleSize)
{
    struct Case {
        int font_pixels;
        int header_height;
        QRect triangle;
    };
    // One font lower and one higher than the triangle's column is wide (DejaVu: 15 and 23 pixels).
    int const low = QFontMetrics(font_of_pixel_size(12)).height();
    int const high = QFontMetrics(font_of_pixel_size(19)).height();
    ASSERT_LT(low, 20);
    ASSERT_GT(high, 20);
    Case const cases[] = {
        {12, 20, QRect(6, 6, 8, 8)},
        {19, high, QRect(6, (high - 8) / 2, 8, 8)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "font height " << QFontMetrics(font_of_pixel_size(c.font_pixels)).height());
        ExpandableSection section;
        section.setFont(font_of_pixel_size(c.font_pixels));
        section.setTitle(QStringLiteral("Child tasks"));
        EXPECT_FALSE(section.expanded());
        section.setTriangleSize(20, 8);

        EXPECT_EQ(section.contentsMargins(), QMargins(20, c.header_height, 0, 0));
        auto const* const triangle = section.findChild<RotateableTriangle*>();
        ASSERT_NE(triangle, nullptr);
        EXPECT_EQ(triangle->geometry(), c.triangle);
        EXPECT_EQ(triangle->angle(), -90.0);
        // Pointing right: the tip is the middle of the right edge.
        QPolygonF const shape = triangle->triangle_polygon();
        QPointF tip = shape.first();
        for (QPointF const& p : shape)
            tip = p.x() > tip.x() ? p : tip;
        EXPECT_NEAR(tip.x(), 8.0, 1e-9);
        EXPECT_NEAR(tip.y(), 4.0, 1e-9);

        section.resize(200, 60);
        PaintRecorder painted(section.size());
        section.render(&painted);
        ASSERT_EQ(painted.texts().size(), 1u);
        EXPECT_EQ(painted.texts().front().text, QStringLiteral("Child tasks"));
        EXPECT_EQ(painted.texts().front().position.x(), 20.0);

        // A second call adds the header to the margins again.
        section.setTriangleSize(20, 8);
        EXPECT_EQ(section.contentsMargins(), QMargins(40, 2 * c.header_height, 0, 0));
    }
}

TEST_F(Section, ClickingTheTriangleTurnsItDownAndShowsTheChildrenAndASecondClickHidesThem)
{
    ASSERT_TRUE(show_active(window));
    save_picture(window, widgets_issue, QStringLiteral("section_collapsed"));

    QTest::mouseClick(triangle, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(section->expanded());
    EXPECT_TRUE(children_visible());
    EXPECT_EQ(running_animations(), 1);
    EXPECT_TRUE(handle_events_until([&] { return triangle->angle() == 0.0; }, 5000)) << triangle->angle();
    save_picture(window, widgets_issue, QStringLiteral("section_expanded"));

    QTest::mouseClick(triangle, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_FALSE(section->expanded());
    EXPECT_TRUE(children_hidden());
    EXPECT_TRUE(handle_events_until([&] { return triangle->angle() == -90.0; }, 5000)) << triangle->angle();
}

TEST_F(Section, ExpandingAnExpandedSectionStartsNoAnimation)
{
    section->setExpanded(true);
    ASSERT_TRUE(handle_events_until([&] { return running_animations() == 0; }, 5000));
    EXPECT_EQ(triangle->angle(), 0.0);
    section->setExpanded(true);
    EXPECT_EQ(running_animations(), 0);
    EXPECT_EQ(triangle->angle(), 0.0);
    EXPECT_TRUE(section->expanded());
}

TEST(RotateableTriangle, APressAndAReleaseOutsideTheTriangleStillCountAsAClick)
{
    RotateableTriangle triangle;
    triangle.resize(8, 8);
    EXPECT_EQ(triangle.rotationTime(), 200);
    QSignalSpy clicked(&triangle, SIGNAL(triangle_clicked()));
    QTest::mousePress(&triangle, Qt::LeftButton, {}, QPoint(4, 2));
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseRelease(&triangle, Qt::LeftButton, {}, QPoint(60, 40));
    EXPECT_EQ(clicked.count(), 1);
}

} // namespace
} // namespace Corvane::GUI
