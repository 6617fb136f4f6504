#pragma once

// The command "structure": shows how the compiler built the machine of a process.

#include "core/console/command.h"

namespace Corvane::GUI {

class MachineStructureCommand : public Command {
public:
    static MachineStructureCommand* instance();

    AutoCompleter* autocompleter() const override;
    void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const override;
    QString const& detailed_description() const override;
    QString const& short_description() const override;
};

} // namespace Corvane::GUI
