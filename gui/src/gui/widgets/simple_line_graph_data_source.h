#pragma once

// What the line graph reads: a continuous function of x with its range and a text for a value, and the
// discrete sources of sampled points that producers implement, turned into a continuous function by
// straight lines between neighbouring points.

#include <memory>

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace Corvane::GUI {

// A value for every x. GUI thread only; owned by the graph that shows it.
class SimpleLineGraphDataSource : public QObject {
    Q_OBJECT

public:
    // The graph reads only the width (the largest x) and the height (the largest y).
    virtual QRectF range() const = 0;
    virtual double y_for_x(double x) const = 0;
    virtual QString format_y_value(double y) const = 0;

Q_SIGNALS:
    // The data changed.
    void updated();
};

// Sampled points in increasing x order. GUI thread only.
class SimpleLineGraphDiscreteDataSource : public QObject {
    Q_OBJECT

public:
    virtual quint32 points() const = 0;
    virtual QPointF point(unsigned index) const = 0;
    virtual QString format_y_value(double y) const = 0;

Q_SIGNALS:
    // A point was appended at that index.
    void new_point_added(uint index);
};

// The straight lines between the points of a discrete source, which it owns; flat before the first point
// and after the last. Its range grows with every new point and never shrinks. GUI thread only.
class SimpleLineGraphInterpolatingDataSource : public SimpleLineGraphDataSource {
    Q_OBJECT

public:
    explicit SimpleLineGraphInterpolatingDataSource(std::unique_ptr<SimpleLineGraphDiscreteDataSource> source);
    ~SimpleLineGraphInterpolatingDataSource() override;

    // (0, 0, the largest x, the largest y), neither below 0.
    QRectF range() const override;
    // Finds the neighbours of x by binary search: 0 without points.
    double y_for_x(double x) const override;
    QString format_y_value(double y) const override;

private Q_SLOTS:
    void new_point_added(uint index);

private:
    void fold_into_range(QPointF point);

    std::unique_ptr<SimpleLineGraphDiscreteDataSource> source_;
    double x_ = 0.0;
    double y_ = 0.0;
    double width_ = 0.0;
    double height_ = 0.0;
};

} // namespace Corvane::GUI
