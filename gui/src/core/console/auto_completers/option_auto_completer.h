#pragma once

// Completes the argument of the options command: the subcommand, the option name, and a value of the option's allowed values.

#include "core/console/auto_completers/auto_completer.h"

namespace Corvane::GUI {

class OptionAutoCompleter : public AutoCompleter {
public:
    static OptionAutoCompleter* instance();

    QList<Completion> complete(InteractiveConsole& console, QString const& text) const override;
};

} // namespace Corvane::GUI
