/*
 * Gives the abstract base its one out-of-line definition, the virtual destructor.
 */
#include "core/console/auto_completers/auto_completer.h"

namespace Corvane::GUI {

AutoCompleter::~AutoCompleter() = default;

} // namespace Corvane::GUI
