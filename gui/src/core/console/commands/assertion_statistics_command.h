#pragma once

// The command "statistics": the state and the figures of a check.

#include "core/console/command.h"

namespace Corvane::GUI {

class AssertionStatisticsCommand : public Command {
public:
    static AssertionStatisticsCommand* instance();

    AutoCompleter* autocompleter() const override;
    void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const override;
    QString const& detailed_description() const override;
    QString const& short_description() const override;
};

} // namespace Corvane::GUI
