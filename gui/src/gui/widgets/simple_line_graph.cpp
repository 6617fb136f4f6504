/*
 * Paints a scrolling window of a continuous function, with axes, optional dashed extreme lines and
 * a read-out at the pointer. The source's update signal and mouse events only trigger repaints;
 * everything shown is computed in paintEvent. That first adjusts the scroll bar to the data's
 * width, then reads the window back from the bar, samples the source across it and maps values to
 * rows.
 */
#include "gui/widgets/simple_line_graph.h"

#include <algorithm>

#include <QCursor>
#include <QPainter>
#include <QPen>
#include <QScrollBar>

#include "core/theme.h"

namespace Corvane::GUI {

namespace {

// The axes lie this far inside the viewport's left and bottom edges.
constexpr int axis_margin = 4;
// And the plot ends this far from its top and right edges.
constexpr int top_margin = 3;

} // namespace

SimpleLineGraph::SimpleLineGraph(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameStyle(0);
    setAttribute(Qt::WA_MouseTracking);
    horizontalScrollBar()->setMinimum(0);
    setSlidingWindow(60);
}

SimpleLineGraph::~SimpleLineGraph() = default;

void SimpleLineGraph::setDataSource(std::unique_ptr<SimpleLineGraphDataSource>& source)
{
    // Assigning deletes the previous source, and with it its connection. The signal goes to the
    // viewport because the painting happens there, not on the scroll area itself.
    source_ = std::move(source);
    if (source_ != nullptr)
        connect(source_.get(), SIGNAL(updated()), viewport(), SLOT(update()));
}

void SimpleLineGraph::setDataSource(std::unique_ptr<SimpleLineGraphDataSource>&& source)
{
    // A named rvalue reference is an lvalue, so this calls the other overload and not itself.
    setDataSource(source);
}

void SimpleLineGraph::setShowMinMaxLines(bool show)
{
    show_min_max_lines_ = show;
}

void SimpleLineGraph::setSlidingWindow(unsigned width)
{
    horizontalScrollBar()->setPageStep(static_cast<int>(width));
}

QSize SimpleLineGraph::sizeHint() const
{
    return QSize(200, 50);
}

void SimpleLineGraph::mouseMoveEvent(QMouseEvent* event)
{
    QAbstractScrollArea::mouseMoveEvent(event);
    viewport()->repaint();
}

void SimpleLineGraph::enterEvent(QEvent* event)
{
    QAbstractScrollArea::enterEvent(event);
    viewport()->repaint();
}

void SimpleLineGraph::leaveEvent(QEvent* event)
{
    QAbstractScrollArea::leaveEvent(event);
    viewport()->repaint();
}

void SimpleLineGraph::follow_data(double data_width)
{
    QScrollBar* const bar = horizontalScrollBar();
    // Must be read before the maximum changes. With a page step of 60, data growing from 75 to 80
    // moves the maximum from 15 to 20: a bar at 15 follows to 20, one at 7 stays. A new bar, 0 of
    // 0, counts as being at the end.
    bool const at_end = bar->value() == bar->maximum();
    double const beyond_window = data_width - bar->pageStep();
    bar->setMaximum(beyond_window > 0 ? static_cast<int>(beyond_window) : 0);
    if (at_end)
        bar->setValue(bar->maximum());
}

// The curve is sampled at every second pixel column of the plot; each sample asks the source once.
void SimpleLineGraph::paintEvent(QPaintEvent*)
{
    if (source_ == nullptr)
        return;
    QRectF const range = source_->range();
    follow_data(range.width());

    Theme const& theme = *Theme::instance();
    int const w = viewport()->width();
    int const h = viewport()->height();
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(theme.primary_text_color());
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(0, h - axis_margin, w - top_margin, h - axis_margin);
    painter.drawLine(axis_margin, top_margin, axis_margin, h - top_margin);

    QScrollBar const* const bar = horizontalScrollBar();
    double const window = bar->pageStep();
    // Data that does not fill the window is aligned to the right: a width of 20 in a window of 60
    // gives left = -40, and the columns with x below 0 are skipped.
    double const left = bar->maximum() != 0 ? bar->value() : range.width() - window;
    // Without a window or a positive height there is no scale to compute, so only the axes appear.
    if (window <= 0 || range.height() <= 0)
        return;
    // The 7 is both margins together. With h = 50 and a largest value of 10 the scale is 4.3, so 0
    // lies on row 46 and 10 on row 3.
    double const scale = (h - 7) / range.height();
    double const plot_width = w - 3;
    double const baseline = h - axis_margin;

    painter.setPen(theme.warning_color());
    // Rows grow downwards, so the highest value has the smallest row. Both start at the opposite
    // edge for the first sample to replace.
    int highest_row = h;
    int lowest_row = 0;
    bool drawn = false;
    QPoint previous;
    for (int px = 0; px < plot_width; px += 2) {
        // With a plot width of 200, a window of 60 and left = 15, column 100 stands for x = 45.
        double const x = px / plot_width * window + left;
        if (x < 0)
            continue;
        double const row = baseline - source_->y_for_x(x) * scale;
        QPoint const sample(static_cast<int>(px + axis_margin), row > 0 ? static_cast<int>(row) : 0);
        if (drawn)
            painter.drawLine(previous, sample);
        previous = sample;
        drawn = true;
        highest_row = std::min(highest_row, sample.y());
        lowest_row = std::max(lowest_row, sample.y());
    }

    if (show_min_max_lines_) {
        painter.setPen(QPen(QBrush(theme.primary_text_color()), 0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(axis_margin, lowest_row, w - top_margin, lowest_row);
        painter.drawLine(axis_margin, highest_row, w - top_margin, highest_row);
    }

    if (!testAttribute(Qt::WA_UnderMouse))
        return;
    int const column = mapFromGlobal(QCursor::pos()).x();
    double const x = column / plot_width * window + left;
    if (x < 0)
        return;
    double const y = source_->y_for_x(x);
    painter.setPen(theme.prompt_color());
    painter.setBrush(QBrush(theme.prompt_color(), Qt::SolidPattern));
    // The circle's centre is at column + 4, where the curve draws the sample for px = column, so
    // the dot lies on the curve.
    painter.drawEllipse(QRectF(column + 2, std::max(baseline - y * scale, 0.0) - 2, 4, 4));
    painter.setFont(theme.fixed_width_font());
    painter.drawText(QRect(axis_margin, top_margin, w - 7, h - 7), Qt::AlignRight | Qt::AlignBottom,
                     source_->format_y_value(y));
}

} // namespace Corvane::GUI
