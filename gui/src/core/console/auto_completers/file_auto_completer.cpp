/*
 * Completes a path by passing it to path_completions with folders_only false, so files are offered
 * beside folders; the console is not used.
 */
#include "core/console/auto_completers/file_auto_completer.h"

#include "core/console/auto_completers/path_completion.h"

namespace Corvane::GUI {

FileAutoCompleter* FileAutoCompleter::instance()
{
    static FileAutoCompleter completer;
    return &completer;
}

QList<AutoCompleter::Completion> FileAutoCompleter::complete(InteractiveConsole&, QString const& text) const
{
    return path_completions(text, false);
}

} // namespace Corvane::GUI
