/*
 * Grabs a widget into a PNG file below the build's picture folder. Each step that fails adds a
 * test failure and returns early.
 */
#include "pictures.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

namespace Corvane::GUI::Testing {

QString pictures_folder()
{
    return QString::fromUtf8(CORVANE_GUI_PICTURES_DIR);
}

QString save_picture(QWidget& widget, int issue, QString const& name)
{
    QString const folder = pictures_folder() + QLatin1Char('/') + QString::number(issue);
    // This also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        ADD_FAILURE() << "Cannot make the folder " << folder.toStdString();
        return {};
    }
    QPixmap const picture = widget.grab();
    if (picture.isNull()) {
        ADD_FAILURE() << "The widget for " << name.toStdString() << " gave no picture";
        return {};
    }
    // Issue 77 and the name inspector_old_session give 77/inspector_old_session.png.
    QString const path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!picture.save(path, "PNG")) {
        ADD_FAILURE() << "Cannot save " << path.toStdString();
        return {};
    }
    return path;
}

} // namespace Corvane::GUI::Testing
