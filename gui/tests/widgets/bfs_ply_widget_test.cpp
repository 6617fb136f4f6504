// The ply widget: bars laid out by ply size, the ply in progress, the height and size hints, the tips and
// the hover highlight.
#include <QLocale>
#include <QToolTip>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "core/theme.h"
#include "event_loop.h"
#include "gui/widgets/bfs_ply_widget.h"
#include "pictures.h"
#include "widget_fixtures.h"

namespace Corvane::GUI {
namespace {

using namespace Testing;

// Digit grouping as an English user sees it; the test programs run under LANG=C.UTF-8.
class EnglishLocale {
public:
    // The member previous_ is default-constructed before this body runs and so holds the old
    // default locale. Assigning it after setDefault would save the English one, and the destructor
    // would restore nothing.
    EnglishLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishLocale() { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

// The bars as the tips find them: for each row of pixels that a bar covers, its first and last column.
struct Bar {
    int top;
    int left, right;
};

// Finds the bars from outside by asking for a tip at every pixel. Only the first row of a bar is
// recorded, with the first and last column that answer, both inclusive; a bar over columns 45 to
// 54 is 10 pixels wide.
std::vector<Bar> bars(BFSPlyWidget const& widget)
{
    std::vector<Bar> found;
    for (int y = 0; y < widget.height(); ++y) {
        int left = -1;
        int right = -1;
        for (int x = 0; x < widget.width(); ++x) {
            if (!widget.tooltipForPosition(QPoint(x, y)).isNull()) {
                left = left < 0 ? x : left;
                right = x;
            }
        }
        // Further rows of the same bar are skipped: after a top at 0, rows 1 to 4 are ignored and
        // row 7 opens the next bar. Two bars whose tops lay less than 5 rows apart would be merged
        // into one.
        if (left >= 0 && (found.empty() || found.back().top + 4 < y))
            found.push_back({y, left, right});
    }
    return found;
}

TEST(BFSPlyWidget, WithoutPliesItHasNoHeightAndNoTip)
{
    BFSPlyWidget widget;
    // Starts with a height of 30, so that the zero expected below can only come from setPlySizes.
    widget.resize(100, 30);
    widget.setPlySizes({}, 0);
    EXPECT_EQ(widget.height(), 0);
    EXPECT_EQ(widget.minimumHeight(), 0);
    EXPECT_EQ(widget.maximumHeight(), 0);
    EXPECT_EQ(widget.sizeHint(), QSize(0, 0));
    EXPECT_TRUE(widget.tooltipForPosition(QPoint(50, 0)).isNull());
}

TEST(BFSPlyWidget, BarsAreCentredAndAsWideAsTheirPlyRelativeToTheLargest)
{
    struct Case {
        char const* name;
        std::uint64_t current;
        int height;
        std::vector<Bar> bars;
    };
    // In a widget 100 pixels wide the largest ply, 100, fills columns 0 to 99, the ply of 10 takes
    // 10 pixels from 45, and the ply of 1 a single pixel at 49. A current count of 50 adds a
    // fourth bar over 25 to 74, while 0 adds none. Tops are 7 pixels apart, and the fourth bar
    // raises the height from 18 to 25.
    Case const cases[] = {
        {"finished plies only", 0, 18, {{0, 0, 99}, {7, 45, 54}, {14, 49, 49}}},
        {"a ply in progress", 50, 25, {{0, 0, 99}, {7, 45, 54}, {14, 49, 49}, {21, 25, 74}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        BFSPlyWidget widget;
        widget.resize(100, 10);
        widget.setPlySizes({100, 10, 1}, c.current);
        EXPECT_EQ(widget.width(), 100);
        EXPECT_EQ(widget.height(), c.height);
        EXPECT_EQ(widget.tooltipForPosition(QPoint(50, 9)), QStringLiteral("Ply 2 (10 states)"));
        std::vector<Bar> const found = bars(widget);
        ASSERT_EQ(found.size(), c.bars.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].top, c.bars[i].top) << "bar " << i;
            EXPECT_EQ(found[i].left, c.bars[i].left) << "bar " << i;
            EXPECT_EQ(found[i].right, c.bars[i].right) << "bar " << i;
        }
    }
}

TEST(BFSPlyWidget, TheSizeHintGrowsBySevenAndAHalfPixelsAPly)
{
    BFSPlyWidget widget;
    std::vector<std::uint64_t> plies;
    // One ply is added per round. The hint is 5 + 7.5 * (n - 1) cut to whole pixels: 5, 12.5, 20
    // and 27.5 give 5, 12, 20 and 27.
    for (int const height : {5, 12, 20, 27}) {
        plies.push_back(10);
        widget.setPlySizes(plies, 0);
        EXPECT_EQ(widget.sizeHint(), QSize(100, height));
    }
}

TEST(BFSPlyWidget, WideningTheWidgetWidensEveryBarInProportion)
{
    BFSPlyWidget widget;
    widget.resize(100, 10);
    widget.setPlySizes({100, 10, 50}, 0);
    ASSERT_TRUE(show_active(widget));
    // Only the width changes; the height stays as setPlySizes left it. At 200 pixels the ply of 50
    // out of 100 becomes 100 wide and starts at (200 - 100) / 2 = 50.
    widget.resize(200, widget.height());
    ASSERT_TRUE(handle_events_until([&] { return widget.width() == 200; }, 5000));
    std::vector<Bar> const found = bars(widget);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].right - found[0].left + 1, 200);
    EXPECT_EQ(found[1].right - found[1].left + 1, 20);
    EXPECT_EQ(found[2].right - found[2].left + 1, 100);
    EXPECT_EQ(found[2].left, 50);
}

TEST(BFSPlyWidget, HoveringABarTellsItsPlyAndCountAndDarkensIt)
{
    EnglishLocale const english;
    QWidget window;
    window.resize(140, 50);
    auto* const widget = new BFSPlyWidget(&window);
    // The offset inside the window leaves room for the pointer to step off the widget later and
    // still be over the window. The height of 10 is replaced by setPlySizes, which makes room for
    // three bars.
    widget->setGeometry(20, 10, 100, 10);
    widget->setPlySizes({12345, 10000}, 6000);
    ASSERT_TRUE(show_active(window));

    EXPECT_EQ(widget->tooltipForPosition(QPoint(50, 2)), QStringLiteral("Ply 1 (12,345 states)"));
    EXPECT_EQ(widget->tooltipForPosition(QPoint(50, 9)), QStringLiteral("Ply 2 (10,000 states)"));
    EXPECT_EQ(widget->tooltipForPosition(QPoint(50, 16)), QStringLiteral("Ply 3 (6,000 states)"));
    // Row 5 lies in the gap between the first two bars. In row 9 the second bar is about 81 pixels
    // wide (10000 of 12345), so it starts near column 9 and column 2 is beside it.
    EXPECT_TRUE(widget->tooltipForPosition(QPoint(50, 5)).isNull());
    EXPECT_TRUE(widget->tooltipForPosition(QPoint(2, 9)).isNull());

    Theme const& theme = *Theme::instance();
    QColor const warning = theme.warning_color();
    QImage const plain = render_widget(*widget);
    EXPECT_TRUE(close_colors(plain.pixelColor(50, 9), warning));
    EXPECT_TRUE(close_colors(plain.pixelColor(50, 16), theme.prompt_color()));

    ASSERT_TRUE(move_pointer(*widget, QPoint(50, 9)));
    QTest::mouseMove(widget, QPoint(50, 9));
    EXPECT_TRUE(handle_events_until([] { return QToolTip::text() == QStringLiteral("Ply 2 (10,000 states)"); }, 5000))
        << QToolTip::text().toStdString();
    // Only the bar under the pointer may darken, so the first bar is checked to have kept its
    // plain colour.
    QImage const hovered = render_widget(*widget);
    EXPECT_TRUE(close_colors(hovered.pixelColor(50, 9), warning.darker(150)));
    EXPECT_TRUE(close_colors(hovered.pixelColor(50, 2), warning));
    save_picture(window, task_displays_issue, QStringLiteral("ply_widget_in_progress"));

    // This point is outside the widget but at (10, 5) in the window, so the pointer leaves the bar
    // without leaving the window.
    ASSERT_TRUE(move_pointer(*widget, QPoint(-10, -5), false));
    EXPECT_TRUE(handle_events_until([] { return !QToolTip::isVisible(); }, 5000));
}

} // namespace
} // namespace Corvane::GUI
