#pragma once

// The command "debug": opens the counterexample debugger of a failed assertion.

#include "core/console/command.h"

namespace Corvane::GUI {

class DebugAssertionCommand : public Command {
public:
    static DebugAssertionCommand* instance();

    AutoCompleter* autocompleter() const override;
    void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const override;
    QString const& detailed_description() const override;
    QString const& short_description() const override;
};

} // namespace Corvane::GUI
