#pragma once

// What the viewer commands share: the model word in front of a process
// expression, and the machine of an expression in a model.

#include <functional>
#include <utility>

#include <QString>

#include "compiler/semantic_model.h"
#include "lts/machine.h"

namespace Corvane {
class Canceller;
} // namespace Corvane

namespace Corvane::GUI {

class InteractiveConsole;

// The model that a leading "[word]" names, and the text of the expression: the
// argument from its first blank on. Without a word (no blank, or no bracketed
// text of at least one character before it): failures-divergences and the
// whole argument. An unknown word is reported and gives the default model 0.
std::pair<ProcessCompiler::SemanticModel, QString> model_from_string(InteractiveConsole& console,
                                                                     QString const& argument);

// The machine of the process expression in the model, or null once the
// session or the compiler reported why not. Throws CancelledException.
MachinePtr machine_of_process(InteractiveConsole& console, QString const& expression,
                              ProcessCompiler::SemanticModel model, Canceller* canceller);

// The graph and structure commands: the argument's machine in the model its
// word names, shown by `show`; a blank argument, an unknown word, or an
// expression the session or compiler refuses is reported instead.
void show_machine_in_model(
    InteractiveConsole& console, QString const& argument, Canceller* canceller,
    std::function<void(InteractiveConsole&, ProcessCompiler::SemanticModel, MachinePtr const&)> const& show);

} // namespace Corvane::GUI
