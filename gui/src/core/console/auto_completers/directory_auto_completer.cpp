/*
 * Hands the text to path_completions with true as second argument and returns its result
 * unchanged; the console plays no part.
 */
#include "core/console/auto_completers/directory_auto_completer.h"

#include "core/console/auto_completers/path_completion.h"

namespace Corvane::GUI {

DirectoryAutoCompleter* DirectoryAutoCompleter::instance()
{
    static DirectoryAutoCompleter completer;
    return &completer;
}

QList<AutoCompleter::Completion> DirectoryAutoCompleter::complete(InteractiveConsole&, QString const& text) const
{
    return path_completions(text, true);
}

} // namespace Corvane::GUI
