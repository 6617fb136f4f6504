/*
 * Splits a typed path into its folder and last component, then lists the folder's entries whose
 * names begin with that component.
 */
#include "core/console/auto_completers/path_completion.h"

#include <QDir>
#include <QFileInfo>

#include "core/console/home_folder.h"

namespace Corvane::GUI {

QList<InteractiveConsole::Completion> path_completions(QString const& text, bool folders_only)
{
    // "src/co" gives the folder "src" and the last component "co"; "src/" gives an empty last
    // component, which every entry matches.
    QFileInfo const info(with_home_folder(text));
    QString const folder = info.path();
    QString const last = info.fileName();

    QDir directory(QDir::currentPath());
    // cd moves only this local QDir; a folder that cannot be entered yields no completions.
    if (!folder.isEmpty() && !directory.cd(folder))
        return {};

    QList<InteractiveConsole::Completion> completions;
    QFileInfoList const entries = directory.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
    for (QFileInfo const& entry : entries) {
        QString const name = entry.fileName();
        if (!name.startsWith(last) || (folders_only && !entry.isDir()))
            continue;
        QString inserted = name.mid(last.size());
        if (entry.isDir())
            inserted += QDir::separator();
        completions.append({name, inserted});
    }
    return completions;
}

} // namespace Corvane::GUI
