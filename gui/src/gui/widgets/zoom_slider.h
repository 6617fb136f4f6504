#pragma once

// The zoom slider that the graph windows, the debugger and the node inspector put beside their graphics
// view: the slider's middle is a scale of 1, its end a scale of 2, and the two follow each other.

class QSlider;

namespace Corvane::GUI {

class ExtendedGraphicsView;

// GUI thread only. Connected to the slider's actionTriggered(int): scales the view to 2 × position / maximum.
// The slider's value follows its position only after that signal, so the position is what the user chose.
// A view without a scale (nothing shown yet) is left alone.
void apply_zoom_slider(QSlider& slider, ExtendedGraphicsView& view);
// On the view's scale_factor_changed(): the slider's value becomes the view's horizontal scale × 0.5 ×
// maximum, truncated toward zero.
void follow_view_zoom(QSlider& slider, double horizontal_scale);

} // namespace Corvane::GUI
