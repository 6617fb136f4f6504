// The line graph and its sources: interpolation between sampled points, the sliding x window that follows
// new data until the user scrolls back, the curve, the axes and the hover read-out, and the binary search
// that each painted column makes.
#include <cmath>
#include <memory>
#include <vector>

#include <QScrollBar>

#include <gtest/gtest.h>

#include "core/theme.h"
#include "event_loop.h"
#include "gui/widgets/simple_line_graph.h"
#include "paint_recorder.h"
#include "pictures.h"
#include "widget_fixtures.h"

namespace Corvane::GUI {
namespace {

using namespace Testing;

// Points the test adds, counting how often the graph reads one.
class SampledPoints : public SimpleLineGraphDiscreteDataSource {
public:
    explicit SampledPoints(std::vector<QPointF> points = {}) : points_(std::move(points)) {}

    quint32 points() const override { return static_cast<quint32>(points_.size()); }
    QPointF point(unsigned index) const override
    {
        // The counter is mutable because the graph reads points through this const method. The
        // binary search test divides it by the number of painted columns.
        ++reads;
        return points_.at(index);
    }
    QString format_y_value(double y) const override { return QStringLiteral("%1 states/s").arg(y); }

    void add(QPointF point)
    {
        // The point is stored before the signal goes out, so a receiver can read it at the
        // reported index straight away.
        points_.push_back(point);
        Q_EMIT new_point_added(static_cast<uint>(points_.size() - 1));
    }

    mutable long reads = 0;

private:
    std::vector<QPointF> points_;
};

// An interpolating source that remembers every x the graph asks for.
class RecordingSource : public SimpleLineGraphInterpolatingDataSource {
public:
    using SimpleLineGraphInterpolatingDataSource::SimpleLineGraphInterpolatingDataSource;
    double y_for_x(double x) const override
    {
        // Only notes the x and passes the call on, so the graph gets the same values as from the
        // plain interpolating source.
        asked.push_back(x);
        return SimpleLineGraphInterpolatingDataSource::y_for_x(x);
    }
    mutable std::vector<double> asked;
};

std::vector<QPointF> points_every_second(int seconds, double y = 100)
{
    std::vector<QPointF> points;
    // Both ends are included: 10 seconds give 11 points, at x = 0 to 10.
    for (int s = 0; s <= seconds; ++s)
        points.emplace_back(s, y);
    return points;
}

TEST(SimpleLineGraphInterpolatingDataSource, ValuesBetweenBeforeAndAfterThePoints)
{
    struct Case {
        char const* name;
        std::vector<QPointF> points;
        double x;
        double y;
    };
    // Between points the value is linear: at 3.5 between (2, 10) and (4, 30) it is 10 + 20 * 1.5 /
    // 2 = 25. Outside the points the nearest end value holds. With two points at x = 4, the line
    // from the left runs to the first of them, so 3.999 gives 29.99 and not a value near 50.
    Case const cases[] = {
        {"no points", {}, 3, 0},
        {"one point, before it", {{5, 7}}, 1, 7},
        {"one point, after it", {{5, 7}}, 9, 7},
        {"before the first point", {{2, 10}, {4, 30}}, 0, 10},
        {"between two points", {{2, 10}, {4, 30}}, 3.5, 25},
        {"on a point", {{2, 10}, {4, 30}, {6, 0}}, 4, 30},
        {"between later points", {{2, 10}, {4, 30}, {6, 0}}, 5, 15},
        {"after the last point", {{2, 10}, {4, 30}, {6, 0}}, 8, 0},
        {"two points with the same x", {{2, 10}, {4, 30}, {4, 50}, {6, 0}}, 3.999, 29.99},
        {"left of the second of two equal xs", {{4, 30}, {4, 50}}, 3, 30},
    };
    for (Case const& c : cases) {
        SimpleLineGraphInterpolatingDataSource source(std::make_unique<SampledPoints>(c.points));
        EXPECT_NEAR(source.y_for_x(c.x), c.y, 1e-9) << c.name;
    }
}

TEST(SimpleLineGraphInterpolatingDataSource, TheRangeGrowsWithTheLargestXAndY)
{
    auto points = std::make_unique<SampledPoints>(std::vector<QPointF>{{1, 5}, {2, 40}});
    // Taken before the pointer is moved away. The move changes the owner and not the object, so
    // the reference stays usable while the source lives.
    SampledPoints& added = *points;
    SimpleLineGraphInterpolatingDataSource source(std::move(points));
    // The range starts at 0 on both axes, although the first point lies at (1, 5).
    EXPECT_EQ(source.range(), QRectF(0, 0, 2, 40));
    int updates = 0;
    QObject::connect(&source, &SimpleLineGraphDataSource::updated, [&] { ++updates; });
    added.add({3, 10});
    // The new x of 3 widens the range, while the y of 10 is below the largest so far and leaves
    // the height at 40.
    EXPECT_EQ(source.range(), QRectF(0, 0, 3, 40));
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(source.format_y_value(12), QStringLiteral("12 states/s"));
}

// A graph of 206 by 57 pixels: a plot 203 pixels wide, and 50 pixels from the value 0 to the largest.
class Graph : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a frame and a visible scroll bar the viewport fills the whole widget, so the
        // pixel positions in the tests hold. The hidden bar still keeps its range and value, which
        // the tests read.
        graph.setFrameShape(QFrame::NoFrame);
        graph.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        graph.resize(206, 57);
        // As the assertion information window shows it; the dashed lines would cover a flat curve.
        graph.setShowMinMaxLines(false);
        ASSERT_TRUE(show_active(graph));
        ASSERT_EQ(graph.viewport()->size(), QSize(206, 57));
    }

    // Sets an interpolating source over the points; the points and the recording source stay reachable.
    void set_points(std::vector<QPointF> points)
    {
        auto discrete = std::make_unique<SampledPoints>(std::move(points));
        // The raw pointers are taken before ownership passes on to the graph, and they are good
        // only as long as the graph keeps this source.
        sampled = discrete.get();
        auto source = std::make_unique<RecordingSource>(std::move(discrete));
        recording = source.get();
        graph.setDataSource(std::move(source));
    }

    // The lines of the viewport painted now.
    std::vector<PaintedLine> painted()
    {
        // Emptied first, so that it holds the x values of this painting alone. The pointer is null
        // until set_points has run, as in the test without a source.
        if (recording != nullptr)
            recording->asked.clear();
        PaintRecorder recorder(graph.viewport()->size());
        graph.viewport()->render(&recorder);
        return recorder.lines();
    }

    // The lines of the curve, in the theme's warning colour.
    static std::vector<QLineF> curve(std::vector<PaintedLine> const& lines)
    {
        std::vector<QLineF> found;
        for (PaintedLine const& line : lines) {
            // Colour is the only thing that tells the curve from the axes, which are drawn in the
            // primary text colour.
            if (line.pen.color() == Theme::instance()->warning_color())
                found.push_back(line.line);
        }
        return found;
    }

    SimpleLineGraph graph;
    SampledPoints* sampled = nullptr;
    RecordingSource* recording = nullptr;
};

TEST_F(Graph, TenSecondsOfDataLieInTheRightSixthOfTheWindow)
{
    EXPECT_EQ(graph.horizontalScrollBar()->pageStep(), 60);
    set_points(points_every_second(10));
    std::vector<QLineF> const lines = curve(painted());
    // Ten seconds fit into the 60-second window, so there is nothing to scroll.
    EXPECT_EQ(graph.horizontalScrollBar()->maximum(), 0);
    ASSERT_FALSE(lines.empty());
    // The plot is 203 pixels wide from column 4; x = 0 lies at 50/60 of it, the newest value at its end.
    EXPECT_NEAR(lines.front().x1(), 4 + 203 * 50 / 60.0, 2);
    EXPECT_NEAR(lines.back().x2(), 4 + 203, 2);
    // The window runs from -50 to 10, and x = 0 falls at about column 173. Nothing of the curve
    // may lie left of it, give or take 2 pixels.
    for (QLineF const& line : lines)
        EXPECT_GE(line.x1(), 4 + 203 * 50 / 60.0 - 2);
    ASSERT_FALSE(recording->asked.empty());
    EXPECT_GE(*std::min_element(recording->asked.begin(), recording->asked.end()), 0.0);
}

TEST_F(Graph, TheWindowFollowsNewDataUntilTheUserScrollsBack)
{
    set_points(points_every_second(90));
    painted();
    QScrollBar* const bar = graph.horizontalScrollBar();
    // The newest x less the window's width: 90 - 60 = 30. The bar's value is the x at the left
    // edge.
    EXPECT_EQ(bar->maximum(), 30);
    EXPECT_EQ(bar->value(), 30);
    // These iterators point into the recorded list, which the next call of painted empties, so
    // they must be used before it.
    auto const [lowest, highest] = std::minmax_element(recording->asked.begin(), recording->asked.end());
    EXPECT_DOUBLE_EQ(*lowest, 30.0);
    // A pixel stands for 60 / 203, about 0.3 seconds, so the last x asked for lies a little before
    // 90.
    EXPECT_GT(*highest, 89.0);
    EXPECT_LT(*highest, 90.0);

    // The bar stands at its maximum here, so the window moves along with the new point.
    sampled->add({91, 100});
    painted();
    EXPECT_EQ(bar->maximum(), 31);
    EXPECT_EQ(bar->value(), 31);

    // Below the maximum of 31, so the graph has to take this as scrolled back: the range grows to
    // 33 while the view stays at 10.
    bar->setValue(10);
    sampled->add({92, 100});
    sampled->add({93, 100});
    painted();
    EXPECT_EQ(bar->maximum(), 33);
    EXPECT_EQ(bar->value(), 10);
    EXPECT_DOUBLE_EQ(*std::min_element(recording->asked.begin(), recording->asked.end()), 10.0);
}

TEST_F(Graph, OnePointDrawsAFlatLineFromZeroOn)
{
    // The newest x is 6, so the window runs from -54 to 6.
    set_points({{6, 40}});
    std::vector<QLineF> const lines = curve(painted());
    for (double x : recording->asked)
        EXPECT_GE(x, 0.0);
    // x = 0 lies at 54/60 of the plot; the one value is the largest, drawn at the top row 3.
    ASSERT_FALSE(lines.empty());
    EXPECT_NEAR(lines.front().x1(), 4 + 203 * 54 / 60.0, 2);
    for (QLineF const& line : lines) {
        // The largest value is drawn 50 pixels above the zero line at row 53, hence row 3, here
        // for the whole length of the curve.
        EXPECT_EQ(line.y1(), 3.0);
        EXPECT_EQ(line.y2(), 3.0);
    }
}

TEST_F(Graph, WithoutASourceNothingIsDrawnAndWithoutPositiveValuesOnlyTheAxes)
{
    EXPECT_TRUE(painted().empty());
    // With every y at 0 there is no largest value to scale a curve by, and only the two axes
    // remain.
    set_points(points_every_second(20, 0));
    std::vector<PaintedLine> const lines = painted();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].line, QLineF(0, 53, 203, 53));
    EXPECT_EQ(lines[1].line, QLineF(4, 3, 4, 54));
    for (PaintedLine const& line : lines)
        EXPECT_EQ(line.pen.color(), Theme::instance()->primary_text_color());
}

TEST_F(Graph, EachPaintedColumnFindsItsValueByBinarySearch)
{
    std::vector<QPointF> points;
    // Points 1/64 second apart reach x = 64, so data fills the whole 60-second window. The values
    // stay between 10 and 90, which keeps the largest one positive.
    for (int i = 0; i <= 4096; ++i)
        points.emplace_back(i / 64.0, 50 + 40 * std::sin(i / 100.0));
    set_points(std::move(points));
    // Reads made while the source was being set must not count towards the average.
    sampled->reads = 0;
    painted();
    double const columns = static_cast<double>(recording->asked.size());
    ASSERT_GT(columns, 90);
    // About log2(4097) reads to find the neighbours, and two more to read them.
    EXPECT_LE(sampled->reads / columns, std::log2(4097.0) + 3);
}

TEST(SimpleLineGraph, HoveringAtTheRightEdgeShowsTheNewestValueInTheBottomRightCorner)
{
    QWidget window;
    window.resize(260, 90);
    window.setAutoFillBackground(true);
    window.setPalette(Theme::instance()->palette());
    auto* const graph = new SimpleLineGraph(&window);
    graph->setGeometry(10, 10, 240, 70);
    graph->setShowMinMaxLines(true);
    auto discrete = std::make_unique<SampledPoints>();
    SampledPoints& rate = *discrete;
    for (int s = 0; s <= 40; ++s)
        rate.add({static_cast<double>(s), 1000 + 30.0 * s + 200 * std::sin(s / 3.0)});
    graph->setDataSource(std::make_unique<SimpleLineGraphInterpolatingDataSource>(std::move(discrete)));
    ASSERT_TRUE(show_active(window));

    QWidget& viewport = *graph->viewport();
    // Three pixels from the right edge is where the newest value is expected, at half height,
    // since only the column should matter.
    ASSERT_TRUE(move_pointer(*graph, QPoint(viewport.width() - 3, viewport.height() / 2)));
    PaintRecorder recorder(viewport.size());
    viewport.render(&recorder);
    ASSERT_EQ(recorder.texts().size(), 1u);
    PaintedText const& readout = recorder.texts().front();
    QPointF const newest = rate.point(rate.points() - 1);
    // The text has to match the last point's own value in the source's format, so a read-out taken
    // noticeably before the end would differ in its digits.
    EXPECT_EQ(readout.text, QStringLiteral("%1 states/s").arg(newest.y()));
    QFontMetrics const metrics(Theme::instance()->fixed_width_font());
    // The recorded position is where the baseline starts. Adding the text's width gives its right
    // edge, and adding the descent gives its bottom.
    EXPECT_NEAR(readout.position.x() + metrics.horizontalAdvance(readout.text), viewport.width() - 3, 2);
    EXPECT_NEAR(readout.position.y() + metrics.descent(), viewport.height() - 4, 2);
    EXPECT_EQ(readout.pen.color(), Theme::instance()->prompt_color());
    viewport.repaint();
    save_picture(window, task_displays_issue, QStringLiteral("rate_graph_hover"));

    ASSERT_TRUE(move_pointer(*graph, QPoint(-5, -5), false));
    // A second recorder, because the first still holds the read-out from the painting before.
    PaintRecorder left(viewport.size());
    viewport.render(&left);
    EXPECT_TRUE(left.texts().empty());
}

} // namespace
} // namespace Corvane::GUI
