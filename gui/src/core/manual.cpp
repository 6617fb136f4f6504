#include "core/manual.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>

namespace Corvane::GUI {

QString manual_file()
{
    // The folder of the shared object that holds this function.
    Dl_info information{};
    if (::dladdr(reinterpret_cast<void const*>(&manual_file), &information) == 0 || information.dli_fname == nullptr)
        return {};
    QString const library_folder = QFileInfo(QString::fromLocal8Bit(information.dli_fname)).absolutePath();
    return QDir::cleanPath(library_folder + QStringLiteral("/" CORVANE_MANUAL_FROM_LIBRARY));
}

} // namespace Corvane::GUI
