#pragma once

// The command "profiling_data": shows the evaluator's profile when profiling is on.

#include "core/console/command.h"

namespace Corvane::GUI {

class ProfilingDataCommand : public Command {
public:
    static ProfilingDataCommand* instance();

    AutoCompleter* autocompleter() const override;
    void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const override;
    QString const& detailed_description() const override;
    QString const& short_description() const override;
};

} // namespace Corvane::GUI
