#pragma once

// The command "type": prints the type of an expression.

#include "core/console/command.h"

namespace Corvane::GUI {

class GetTypeCommand : public Command {
public:
    static GetTypeCommand* instance();

    AutoCompleter* autocompleter() const override;
    void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const override;
    QString const& detailed_description() const override;
    QString const& short_description() const override;
};

} // namespace Corvane::GUI
