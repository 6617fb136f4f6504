#pragma once

// The command behind every line that does not begin with ":": evaluates an
// expression, or adds a declaration or an assertion to the session.

#include "core/console/command.h"

namespace Corvane::GUI {

class EvaluateCommand : public Command {
public:
    static EvaluateCommand* instance();

    AutoCompleter* autocompleter() const override;
    void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const override;
    QString const& detailed_description() const override;
    QString const& short_description() const override;
};

} // namespace Corvane::GUI
