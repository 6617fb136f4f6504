#pragma once

// The base of the console's completers: given the part of a typed line that a
// completer understands, the candidates that could follow it. The completers
// are in this folder, one per file.

#include <QList>
#include <QObject>
#include <QString>

#include "core/console/interactive_console.h"

namespace Corvane::GUI {

// A process-wide object made on first use by its class's instance(), keeping
// no state apart from constant data. Reports nothing: no candidate is the
// answer to every failure.
class AutoCompleter : public QObject {
public:
    using Completion = InteractiveConsole::Completion;

    ~AutoCompleter() override;

    // The candidates for the text, each with the text shown in a list and the
    // text inserted after the cursor when it is taken.
    virtual QList<Completion> complete(InteractiveConsole& console, QString const& text) const = 0;
};

} // namespace Corvane::GUI
