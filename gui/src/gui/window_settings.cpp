#include "gui/window_settings.h"

#include <QFontMetrics>
#include <QLabel>
#include <QSettings>
#include <QWidget>

namespace Corvane::GUI {

void restore_window_geometry(QWidget& window, QString const& group)
{
    QSettings settings;
    settings.beginGroup(group);
    window.restoreGeometry(settings.value(QStringLiteral("geometry"), window.saveGeometry()).toByteArray());
    settings.endGroup();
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
    label.setMinimumWidth(QFontMetrics(label.font()).horizontalAdvance(label.text()));
    label.setMaximumWidth(label.minimumWidth());
    label.setToolTip(QStringLiteral("That is, %1 sessions have been created since the session this %2 was created.")
                         .arg(age)
                         .arg(subject));
}

} // namespace Corvane::GUI
