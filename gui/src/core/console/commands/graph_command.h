#pragma once

// The command "graph": shows the transition system of a process in a model.

#include <utility>

#include "compiler/semantic_model.h"
#include "core/console/command.h"

namespace Corvane::GUI {

class GraphCommand : public Command {
public:
    static GraphCommand* instance();

    AutoCompleter* autocompleter() const override;
    void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const override;
    QString const& detailed_description() const override;
    QString const& short_description() const override;

    // The model word in front of the expression, and the expression's text; model
    // 0 after reporting an unknown word.
    std::pair<ProcessCompiler::SemanticModel, QString> model_from_string(InteractiveConsole& console,
                                                                         QString const& argument) const;
};

} // namespace Corvane::GUI
