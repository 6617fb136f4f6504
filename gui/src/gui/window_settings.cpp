/*
 * Stores and restores window geometry through the application's default QSettings, fits and
 * centres a window on its screen, and sets up the old-session label. The functions keep no state
 * of their own; a false result of restore_window_geometry leaves the window to be placed by
 * place_on_screen.
 */
#include "gui/window_settings.h"

#include <algorithm>

#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QVariant>
#include <QWidget>

namespace Corvane::GUI {

namespace {

// What a window manager's frame may add around a window: a title bar and borders.
constexpr int frame_allowance_width = 16;
constexpr int frame_allowance_height = 48;

} // namespace

bool restore_window_geometry(QWidget& window, QString const& group)
{
    QSettings settings;
    settings.beginGroup(group);
    QVariant const saved = settings.value(QStringLiteral("geometry"));
    settings.endGroup();
    // Geometry that Qt rejects (damaged, or from another version) counts as none saved.
    return saved.isValid() && window.restoreGeometry(saved.toByteArray());
}

void place_on_screen(QWidget& window, QSize size)
{
    QScreen const* const screen = window.screen();
    if (screen == nullptr) {
        window.resize(size);
        return;
    }
    QRect const free = screen->availableGeometry();
    size = size.boundedTo(QSize(free.width() - frame_allowance_width, free.height() - frame_allowance_height));
    // The minimum size wins over the free area, so a window can still end up larger than its
    // screen.
    window.resize(size.expandedTo(window.minimumSize()));
    QRect placed(QPoint(0, 0), window.size());
    placed.moveCenter(free.center());
    // move() sets the frame's corner while size() leaves the frame out, so half the height
    // allowance is taken off. With a free area from 0 to 1080, a window 1032 high centres at 24
    // and moves to 0.
    window.move(placed.topLeft().x(), std::max(free.top(), placed.top() - frame_allowance_height / 2));
}

void save_window_geometry(QWidget const& window, QString const& group)
{
    QSettings settings;
    settings.beginGroup(group);
    settings.setValue(QStringLiteral("geometry"), window.saveGeometry());
    settings.endGroup();
}

QString old_session_warning_text(int age)
{
    return QStringLiteral("WARNING: From an old session (age is %1)").arg(age);
}

void set_old_session_label(QLabel& label, int age, QString const& subject)
{
    label.setText(old_session_warning_text(age));
    // The width is measured from the label's text, so setText has to come first; equal minimum and
    // maximum then fix it.
    label.setMinimumWidth(QFontMetrics(label.font()).horizontalAdvance(label.text()));
    label.setMaximumWidth(label.minimumWidth());
    label.setToolTip(QStringLiteral("That is, %1 sessions have been created since the session this %2 was created.")
                         .arg(age)
                         .arg(subject));
}

} // namespace Corvane::GUI
