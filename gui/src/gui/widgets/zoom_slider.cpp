/*
 * Two free functions carry the zoom between a slider and a view, one for each direction.
 */
#include "gui/widgets/zoom_slider.h"

#include <QSlider>

#include "gui/debug_viewer/extended_graphics_view.h"

namespace Corvane::GUI {

void apply_zoom_slider(QSlider& slider, ExtendedGraphicsView& view)
{
    double const target = 2.0 * slider.sliderPosition() / slider.maximum();
    auto const [sx, sy] = view.scaleFactor();
    if (sx <= 0 || sy <= 0)
        return;
    // scale() multiplies the current scale, so that is divided out first: going from 0.5 to 1.5
    // takes a factor of 3.
    view.scale(target / sx, target / sy);
}

void follow_view_zoom(QSlider& slider, double horizontal_scale)
{
    slider.setValue(static_cast<int>(horizontal_scale * 0.5 * slider.maximum()));
}

} // namespace Corvane::GUI
