#pragma once

// Completes the index of an assertion of the session, showing each candidate with its assertion.

#include "core/console/auto_completers/auto_completer.h"

namespace Corvane::GUI {

class AssertionAutoCompleter : public AutoCompleter {
public:
    static AssertionAutoCompleter* instance();

    QList<Completion> complete(InteractiveConsole& console, QString const& text) const override;
};

} // namespace Corvane::GUI
