#pragma once

// Completes the name being typed at the end of an expression with the names
// bound in the loaded script.

#include <QRegularExpression>

#include "core/console/auto_completers/auto_completer.h"

namespace Corvane::GUI {

class ExpressionAutoCompleter : public AutoCompleter {
public:
    static ExpressionAutoCompleter* instance();

    QList<Completion> complete(InteractiveConsole& console, QString const& text) const override;

private:
    ExpressionAutoCompleter();

    // Any one of the characters that end a name in an expression.
    QRegularExpression delimiters_;
};

} // namespace Corvane::GUI
