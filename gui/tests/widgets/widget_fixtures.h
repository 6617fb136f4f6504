#pragma once

// What the widget tests share: the theme is active in every test (the program's environment shares it),
// windows are shown and made active on the offscreen platform, the pointer is moved there, and widgets are
// rendered to images or read back from what the window last showed.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>

class QWidget;

namespace Corvane::GUI::Testing {

// The issues whose pictures these tests take: the shared widgets, and the task displays.
constexpr int widgets_issue = 69;
constexpr int task_displays_issue = 71;

// The ellipsis character that ends shortened texts.
inline QString ellipsis()
{
    return QString(QChar(0x2026));
}

// Shows the window and waits until it is exposed and active; false when it never became so.
bool show_active(QWidget& window);

// Moves the pointer to the point of the widget and waits until the widget knows it is under the mouse
// (or, with `inside` false, that it is not).
bool move_pointer(QWidget& widget, QPoint position, bool inside = true);

// The widget painted now (its paintEvent runs) on a transparent image.
QImage render_widget(QWidget& widget);

// What the window shows now, read from its backing store: no paint event runs.
QImage shown_image(QWidget& window);

// Whether every pixel of the image is fully transparent.
bool fully_transparent(QImage const& image);

// Whether the colours are equal up to `tolerance` in each channel (antialiasing, blending).
bool close_colors(QColor a, QColor b, int tolerance = 2);

} // namespace Corvane::GUI::Testing
