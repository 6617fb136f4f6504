/*
 * Carries option values between the registry and a QSettings store as plain text. Loading and
 * saving both walk the options registered at that moment, so an option registered after
 * load_options() misses its stored value, and save_options() then removes its key if it still has
 * its default.
 */
#include "core/options.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include "core/pretty_print.h"
#include "runtime/option_text.h"

namespace Corvane::GUI {

Option<unsigned int> const console_history_length_option("gui.console.history_length");

std::string validate_console_history_length(std::string const& text)
{
    unsigned int length = 0;
    if (!read_option_text(text, length))
        return "Could not parse the value.";
    // The smallest accepted length is 2; both 0 and 1 are refused.
    if (length <= 1)
        return "Must be greater than 1.";
    return {};
}

void initialise_options()
{
    Options::add_option<unsigned int>(console_history_length_option.name(), 100,
                                      "The number of entries to keep in the console history", {},
                                      validate_console_history_length, false, false);
}

void load_options()
{
    QSettings settings;
    for (auto const& [name, information] : Options::available_options()) {
        QVariant const value = settings.value(to_qstring(name));
        if (value.isValid())
            Options::set_value(name, value.toString().toStdString());
    }
}

void save_options()
{
    QSettings settings;
    for (auto const& [name, information] : Options::available_options()) {
        // The whole text: a typed read would stop at the first blank.
        std::string const text = Options::value_text(name);
        // Compares texts, not numbers. An option set back to its default loses its key, so later
        // starts follow whatever default is registered then.
        if (text != information.default_value)
            settings.setValue(to_qstring(name), to_qstring(text));
        else
            settings.remove(to_qstring(name));
    }
    settings.sync();
}

} // namespace Corvane::GUI
