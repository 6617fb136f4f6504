/*
 * Declares a command that holds no data, so one shared object can serve several consoles; the
 * pointer from instance() is not the caller's to delete.
 */
#pragma once

// The command "version": prints the application's version.

#include "core/console/command.h"

namespace Corvane::GUI {

class VersionCommand : public Command {
public:
    static VersionCommand* instance();

    AutoCompleter* autocompleter() const override;
    void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const override;
    QString const& detailed_description() const override;
    QString const& short_description() const override;
};

} // namespace Corvane::GUI
