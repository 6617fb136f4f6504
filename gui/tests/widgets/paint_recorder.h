#pragma once

// A paint device that draws nothing and records the texts and lines painted on it, each with the painter's
// state at that moment: what a widget or an item painted, where, in which colours and at which opacity,
// without reading pixels.

#include <vector>

#include <QBrush>
#include <QFont>
#include <QLineF>
#include <QPaintDevice>
#include <QPen>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QTransform>

class QPaintEngine;

namespace Corvane::GUI::Testing {

struct PaintedText {
    QString text;
    // The baseline start in device coordinates.
    QPointF position;
    QPen pen;
    QBrush brush;
    double opacity;
};

struct PaintedLine {
    // In device coordinates.
    QLineF line;
    QPen pen;
};

class PaintRecorder : public QPaintDevice {
public:
    explicit PaintRecorder(QSize size);
    ~PaintRecorder() override;

    QPaintEngine* paintEngine() const override;
    std::vector<PaintedText> const& texts() const;
    std::vector<PaintedLine> const& lines() const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize size_;
    QPaintEngine* engine_;
};

} // namespace Corvane::GUI::Testing
