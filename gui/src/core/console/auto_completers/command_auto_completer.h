#pragma once

// Completes the name of a console command, with or without its colon.

#include "core/console/auto_completers/auto_completer.h"

namespace Corvane::GUI {

class CommandAutoCompleter : public AutoCompleter {
public:
    static CommandAutoCompleter* instance();

    QList<Completion> complete(InteractiveConsole& console, QString const& text) const override;
};

} // namespace Corvane::GUI
