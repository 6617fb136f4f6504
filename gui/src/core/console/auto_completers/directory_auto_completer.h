#pragma once

// Completes a path to a folder; a leading ~ stands for the home folder.

#include "core/console/auto_completers/auto_completer.h"

namespace Corvane::GUI {

class DirectoryAutoCompleter : public AutoCompleter {
public:
    static DirectoryAutoCompleter* instance();

    QList<Completion> complete(InteractiveConsole& console, QString const& text) const override;
};

} // namespace Corvane::GUI
