#pragma once

// The option of the GUI core, and the graphical program's settings store of every
// registered option: read at start-up, written back at exit, one key per option
// (its name exactly as registered), holding the option's value text. Only values
// that differ from their defaults are kept; other keys of the store (window
// geometry, the console history) are never touched here.

#include "runtime/options.h"

namespace Corvane::GUI {

// "gui.console.history_length": how many commands the console keeps.
extern Option<unsigned int> const console_history_length_option;

// Registers "gui.console.history_length". Once per process, before load_options().
void initialise_options();
// Sets every registered option that the default QSettings store holds a value
// for, in name order. A value that the option refuses is dropped silently: the
// option keeps its default.
void load_options();
// Stores the value text of every registered option that differs from its
// default and removes the keys of those at their defaults, then syncs the store.
void save_options();

// The validator of "gui.console.history_length": an unsigned number (leading
// white space skipped, a minus sign refused, anything after the number
// ignored) greater than 1.
std::string validate_console_history_length(std::string const& text);

} // namespace Corvane::GUI
