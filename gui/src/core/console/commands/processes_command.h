#pragma once

// The command "processes": lists the names of the script's processes.

#include "core/console/command.h"

namespace Corvane::GUI {

class ProcessesCommand : public Command {
public:
    static ProcessesCommand* instance();

    AutoCompleter* autocompleter() const override;
    void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const override;
    QString const& detailed_description() const override;
    QString const& short_description() const override;
};

} // namespace Corvane::GUI
