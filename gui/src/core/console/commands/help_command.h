#pragma once

// The command "help": lists the commands, or shows the help of one.

#include "core/console/command.h"

namespace Corvane::GUI {

class HelpCommand : public Command {
public:
    static HelpCommand* instance();

    AutoCompleter* autocompleter() const override;
    void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const override;
    QString const& detailed_description() const override;
    QString const& short_description() const override;
};

} // namespace Corvane::GUI
