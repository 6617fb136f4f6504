#pragma once

// The console's reading of a leading ~ in a path, shared by the commands and
// completers that take paths.

#include <QDir>
#include <QString>

namespace Corvane::GUI {

// The path with a leading ~ replaced by the home folder's path (only that one
// character: "~name" becomes the home folder followed by "name").
inline QString with_home_folder(QString path)
{
    if (path.startsWith(QLatin1Char('~')))
        path.replace(0, 1, QDir::homePath());
    return path;
}

} // namespace Corvane::GUI
