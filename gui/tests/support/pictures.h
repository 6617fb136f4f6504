#pragma once

// Pictures of windows for review: every test of a GUI issue that shows a window saves one.

#include <QString>

class QWidget;

namespace Corvane::GUI::Testing {

// The folder gui-pictures of the build folder.
QString pictures_folder();

// Saves what the widget shows (QWidget::grab) as gui-pictures/<issue>/<name>.png in the build folder,
// making the folders, and returns the file's path. A picture that cannot be taken or saved fails the
// running test and gives the empty text.
QString save_picture(QWidget& widget, int issue, QString const& name);

} // namespace Corvane::GUI::Testing
