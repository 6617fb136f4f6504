#pragma once

// Completes a path to a file or folder; a leading ~ stands for the home folder.

#include "core/console/auto_completers/auto_completer.h"

namespace Corvane::GUI {

class FileAutoCompleter : public AutoCompleter {
public:
    static FileAutoCompleter* instance();

    QList<Completion> complete(InteractiveConsole& console, QString const& text) const override;
};

} // namespace Corvane::GUI
