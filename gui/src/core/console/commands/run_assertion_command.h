#pragma once

// The command "run": starts the check of an assertion.

#include "core/console/command.h"

namespace Corvane::GUI {

class RunAssertionCommand : public Command {
public:
    static RunAssertionCommand* instance();

    AutoCompleter* autocompleter() const override;
    void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const override;
    QString const& detailed_description() const override;
    QString const& short_description() const override;
};

} // namespace Corvane::GUI
