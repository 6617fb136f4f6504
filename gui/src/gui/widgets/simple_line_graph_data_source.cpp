/*
 * Turns sampled points into a continuous function by linear interpolation. The range is
 * accumulated from the points present at construction and then from each announced one, before
 * updated() is passed on, so a listener that repaints sees the new range.
 */
#include "gui/widgets/simple_line_graph_data_source.h"

#include <algorithm>

namespace Corvane::GUI {

SimpleLineGraphInterpolatingDataSource::SimpleLineGraphInterpolatingDataSource(
    std::unique_ptr<SimpleLineGraphDiscreteDataSource> source)
    : source_(std::move(source))
{
    connect(source_.get(), SIGNAL(new_point_added(uint)), this, SLOT(new_point_added(uint)));
    for (quint32 i = 0, n = source_->points(); i < n; ++i)
        fold_into_range(source_->point(i));
}

SimpleLineGraphInterpolatingDataSource::~SimpleLineGraphInterpolatingDataSource() = default;

void SimpleLineGraphInterpolatingDataSource::fold_into_range(QPointF point)
{
    width_ = std::max(width_, point.x());
    height_ = std::max(height_, point.y());
}

void SimpleLineGraphInterpolatingDataSource::new_point_added(uint index)
{
    fold_into_range(source_->point(index));
    Q_EMIT updated();
}

QRectF SimpleLineGraphInterpolatingDataSource::range() const
{
    return QRectF(x_, y_, width_, height_);
}

QString SimpleLineGraphInterpolatingDataSource::format_y_value(double y) const
{
    return source_->format_y_value(y);
}

double SimpleLineGraphInterpolatingDataSource::y_for_x(double x) const
{
    quint32 const n = source_->points();
    if (n == 0)
        return 0.0;
    // The last point left of x, or the first point.
    quint32 lo = 0;
    // Point lo stays left of x unless lo is 0, and point hi is not left of x unless hi is n. For
    // points at x = 0, 10, 20 and x = 14, lo ends at 1.
    quint32 hi = n;
    while (lo + 1 < hi) {
        quint32 const mid = lo + (hi - lo) / 2;
        if (x > source_->point(mid).x())
            lo = mid;
        else
            hi = mid;
    }
    QPointF const left = source_->point(lo);
    if (lo + 1 == n)
        return left.y();
    QPointF const right = source_->point(lo + 1);
    // Two points at the same x would otherwise divide by zero.
    if (right.x() == left.x())
        return left.y();
    // Clamping keeps the curve flat before the first point. Between (10, 5) and (20, 9), x = 14
    // gives t = 0.4 and 6.6.
    double const t = std::max(0.0, (x - left.x()) / (right.x() - left.x()));
    return left.y() + t * (right.y() - left.y());
}

} // namespace Corvane::GUI
