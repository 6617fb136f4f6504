/*
 * Declares a command without data of its own; the console's table keeps the pointer from
 * instance() without owning it, so nobody may delete it.
 */
#pragma once

// The command "quit": closes the application's windows.

#include "core/console/command.h"

namespace Corvane::GUI {

class QuitCommand : public Command {
public:
    static QuitCommand* instance();

    AutoCompleter* autocompleter() const override;
    void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const override;
    QString const& detailed_description() const override;
    QString const& short_description() const override;
};

} // namespace Corvane::GUI
