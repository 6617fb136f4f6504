#pragma once

// The command "graph": shows the transition system of a process in a model.

#include "core/console/command.h"

namespace Corvane::GUI {

class GraphCommand : public Command {
public:
    static GraphCommand* instance();

    AutoCompleter* autocompleter() const override;
    void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const override;
    QString const& detailed_description() const override;
    QString const& short_description() const override;
};

} // namespace Corvane::GUI
