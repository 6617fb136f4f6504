#pragma once

// The command "load": loads a script once no check or evaluation stands in the
// way of the change.

#include "core/console/command.h"

namespace Corvane::GUI {

class LoadCommand : public Command {
public:
    static LoadCommand* instance();

    AutoCompleter* autocompleter() const override;
    void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const override;
    QString const& detailed_description() const override;
    QString const& short_description() const override;
};

} // namespace Corvane::GUI
