#pragma once

// The user manual that comes with the graphical program: the project's README, which the build copies
// into the folder share/doc/corvane of the build tree and an installation puts into the same folder of
// its prefix. The graphical library lies in lib/ of either, so the manual is found one folder up from
// the library's own.

#include <QString>

namespace Corvane::GUI {

// The manual's path, whether or not the file is there.
QString manual_file();

} // namespace Corvane::GUI
