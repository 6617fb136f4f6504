#pragma once

// Completes a line for the evaluate command: the semantic model in the
// brackets of an assertion being typed, else the name at the end of the line.

#include <QStringList>

#include "core/console/auto_completers/auto_completer.h"

namespace Corvane::GUI {

class InteractiveStatementAutoCompleter : public AutoCompleter {
public:
    static InteractiveStatementAutoCompleter* instance();

    QList<Completion> complete(InteractiveConsole& console, QString const& text) const override;

private:
    InteractiveStatementAutoCompleter();

    // The models' names as written in brackets, in the order offered.
    QStringList models_;
};

} // namespace Corvane::GUI
