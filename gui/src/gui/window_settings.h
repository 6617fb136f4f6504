#pragma once

// What the program's windows share: the geometry a window of a kind last closed with, a place on the
// screen for a window that opens without one, and the line that tells that a window belongs to an older
// session than the current one.

#include <QSize>
#include <QString>

class QLabel;
class QWidget;

namespace Corvane::GUI {

// The window takes the geometry saved under "geometry" in the settings group; without one it keeps its own.
// True when it took a saved one.
bool restore_window_geometry(QWidget& window, QString const& group);
// Resizes the window to the size, or to as much of it as the free area of its screen holds (a window
// frame's allowance left), and centres it there.
void place_on_screen(QWidget& window, QSize size);
// Saves the window's geometry under "geometry" in the settings group.
void save_window_geometry(QWidget const& window, QString const& group);

// "WARNING: From an old session (age is <age>)".
QString old_session_warning_text(int age);
// Gives the label the warning, exactly its text's width, and the tip "That is, <age> sessions have been
// created since the session this <subject> was created.".
void set_old_session_label(QLabel& label, int age, QString const& subject);

} // namespace Corvane::GUI
