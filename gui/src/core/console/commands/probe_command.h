#pragma once

// The command "probe": lets the user walk the transitions of a process by hand.

#include "core/console/command.h"

namespace Corvane::GUI {

class ProbeCommand : public Command {
public:
    static ProbeCommand* instance();

    AutoCompleter* autocompleter() const override;
    void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const override;
    QString const& detailed_description() const override;
    QString const& short_description() const override;
};

} // namespace Corvane::GUI
