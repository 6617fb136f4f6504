/*
 * Turns painting into data: QPainter reports its state changes to a custom engine, which caches
 * pen, brush, opacity and transform, and each text or line that follows is stored with the cached
 * values it needs, its coordinates mapped to the device. The device owns that engine and hands out
 * its two lists. Nothing here empties them, so one recorder gathers everything painted on it, and
 * a fresh picture needs a fresh recorder.
 */
#include "paint_recorder.h"

#include <QPaintEngine>
#include <QTextItem>

namespace Corvane::GUI::Testing {

namespace {

class RecordingEngine : public QPaintEngine {
public:
    // With all features claimed, QPainter leaves transforms and opacity to the engine instead of
    // emulating them, so the mapping has to be done here.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(QPaintEngineState const& state) override
    {
        // Only the parts flagged as changed are read; the others keep their cached values.
        QPaintEngine::DirtyFlags const dirty = state.state();
        if (dirty & QPaintEngine::DirtyPen)
            pen_ = state.pen();
        if (dirty & QPaintEngine::DirtyBrush)
            brush_ = state.brush();
        if (dirty & QPaintEngine::DirtyOpacity)
            opacity_ = state.opacity();
        if (dirty & QPaintEngine::DirtyTransform)
            transform_ = state.transform();
    }

    void drawTextItem(QPointF const& position, QTextItem const& item) override
    {
        texts.push_back(PaintedText{item.text(), transform_.map(position), pen_, brush_, opacity_});
    }

    void drawLines(QLineF const* lines_drawn, int count) override
    {
        for (int i = 0; i < count; ++i)
            lines.push_back(PaintedLine{transform_.map(lines_drawn[i]), pen_});
    }
    void drawLines(QLine const* lines_drawn, int count) override
    {
        // Converted to floating point before mapping, since mapping an integer line would round
        // its ends.
        for (int i = 0; i < count; ++i)
            lines.push_back(PaintedLine{transform_.map(QLineF(lines_drawn[i])), pen_});
    }

    // Pixmaps, paths and polygons are dropped, so an outline drawn as one of them adds no entry to
    // the lines.
    void drawPixmap(QRectF const&, QPixmap const&, QRectF const&) override {}
    void drawPath(QPainterPath const&) override {}
    void drawPolygon(QPointF const*, int, PolygonDrawMode) override {}
    void drawPolygon(QPoint const*, int, PolygonDrawMode) override {}

    std::vector<PaintedText> texts;
    std::vector<PaintedLine> lines;

private:
    QPen pen_;
    QBrush brush_;
    double opacity_ = 1.0;
    QTransform transform_;
};

} // namespace

PaintRecorder::PaintRecorder(QSize size) : size_(size), engine_(new RecordingEngine)
{}

PaintRecorder::~PaintRecorder()
{
    delete engine_;
}

QPaintEngine* PaintRecorder::paintEngine() const
{
    return engine_;
}

std::vector<PaintedText> const& PaintRecorder::texts() const
{
    // The cast holds because the constructor puts nothing but a RecordingEngine into the member.
    return static_cast<RecordingEngine*>(engine_)->texts;
}

std::vector<PaintedLine> const& PaintRecorder::lines() const
{
    return static_cast<RecordingEngine*>(engine_)->lines;
}

int PaintRecorder::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth: return size_.width();
    case PdmHeight: return size_.height();
    // Millimetres at 96 dots per inch: 25.4 / 96 written in integers, so 320 pixels give 84.
    case PdmWidthMM: return size_.width() * 254 / 960;
    case PdmHeightMM: return size_.height() * 254 / 960;
    case PdmNumColors: return 0x7fffffff;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return 96;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
    }
    return 0;
}

} // namespace Corvane::GUI::Testing
