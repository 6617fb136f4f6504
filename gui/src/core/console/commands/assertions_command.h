#pragma once

// The command "assertions": lists the session's assertions with their indices.

#include "core/console/command.h"

namespace Corvane::GUI {

class AssertionsCommand : public Command {
public:
    static AssertionsCommand* instance();

    AutoCompleter* autocompleter() const override;
    void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const override;
    QString const& detailed_description() const override;
    QString const& short_description() const override;
};

} // namespace Corvane::GUI
