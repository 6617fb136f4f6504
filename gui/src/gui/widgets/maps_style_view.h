#pragma once

// The graphics view of the debugger and the graph windows, which behaves like a map viewer: until the
// user zooms, the whole scene is fitted into the window and refitted whenever the window is resized or the
// scene's rectangle changes; once the user has zoomed (wheel, double click, pinch, or a window's zoom
// slider through scale), the zoom stays until the user zooms back close to the fitted view. A view may
// set a smallest scale for its fits, so that texts stay readable: it then scrolls rather than shrinks.

#include <QRectF>

#include "gui/debug_viewer/extended_graphics_view.h"

namespace Corvane::GUI {

// GUI thread only. A scene is set before the view is first shown; while hidden the view does not fit.
class MapsStyleView : public ExtendedGraphicsView {
    Q_OBJECT

public:
    explicit MapsStyleView(QWidget* parent = nullptr);

    // The clamped zoom of the base; the zoom then counts as the user's when currentZoomIsCustom() says so.
    // Emits nothing: callers that zoom from outside update their own controls.
    void scale(double sx, double sy);
    // Whether the visible rectangle is far enough from the scene rectangle to count as the user's zoom.
    bool currentZoomIsCustom() const;
    // The smallest scale at which a fit draws the scene (0, the default: any). A scene that would need a
    // smaller one to fit is drawn at this scale, showing its top left corner, and the view scrolls over
    // the rest; that scale does not count as the user's zoom.
    void setSmallestFitScale(double scale) { smallest_fit_scale_ = scale; }
    // The test of currentZoomIsCustom() for a scene rectangle and a visible rectangle: the position test
    // divides the differences of left and top by the scene rectangle's own left and top, the extent test
    // those of width and height by its width and height; either passes when both of its ratios reach 0.1
    // (in single precision).
    static bool zoom_is_custom(QRectF const& scene, QRectF const& visible);

Q_SIGNALS:
    // After every zoom the view makes itself (pinch, double click, wheel) and after every fit.
    void scale_factor_changed();

protected:
    bool event(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private Q_SLOTS:
    // Fits the scene into the view, unless the view is hidden or the user has zoomed.
    void refit();

private:
    // Set by the first pinch or pan gesture; from then on the wheel scrolls.
    bool gestured_ = false;
    bool custom_zoom_ = false;
    double smallest_fit_scale_ = 0.0;
    // The last fit drew the scene at the smallest fit scale.
    bool fit_at_smallest_ = false;
};

} // namespace Corvane::GUI
