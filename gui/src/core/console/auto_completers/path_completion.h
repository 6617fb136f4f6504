#pragma once

// What the file and folder completers share: the entries of the folder that a
// typed path leads to whose names begin with the path's last component.

#include <QList>
#include <QString>

#include "core/console/interactive_console.h"

namespace Corvane::GUI {

// The folder is looked up from the process's current folder (or from the home
// folder for a path beginning with ~) without changing the current folder.
// Hidden entries are left out; folders are inserted with a separator after them.
QList<InteractiveConsole::Completion> path_completions(QString const& text, bool folders_only);

} // namespace Corvane::GUI
