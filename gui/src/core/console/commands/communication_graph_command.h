#pragma once

// The command "communication_graph": shows which components of a parallel
// composition synchronise.

#include "core/console/command.h"

namespace Corvane::GUI {

class CommunicationGraphCommand : public Command {
public:
    static CommunicationGraphCommand* instance();

    AutoCompleter* autocompleter() const override;
    void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const override;
    QString const& detailed_description() const override;
    QString const& short_description() const override;
};

} // namespace Corvane::GUI
