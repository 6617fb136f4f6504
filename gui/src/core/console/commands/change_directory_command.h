#pragma once

// The command "cd": changes the process's current folder, against which later
// relative paths are resolved.

#include "core/console/command.h"

namespace Corvane::GUI {

class ChangeDirectoryCommand : public Command {
public:
    static ChangeDirectoryCommand* instance();

    AutoCompleter* autocompleter() const override;
    void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const override;
    QString const& detailed_description() const override;
    QString const& short_description() const override;
};

} // namespace Corvane::GUI
