#pragma once

// The command "options": lists, reads, explains, sets and resets options.

#include "core/console/command.h"

namespace Corvane::GUI {

class OptionCommand : public Command {
public:
    static OptionCommand* instance();

    AutoCompleter* autocompleter() const override;
    void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const override;
    QString const& detailed_description() const override;
    QString const& short_description() const override;

    // One "name: description (value)" line per option, in name order.
    void list_options(InteractiveConsole& console) const;
};

} // namespace Corvane::GUI
