#include "pretty_printer/pretty_printer.h"

#include <stdexcept>

namespace Corvane::PrettyPrinter {

namespace {

std::locale environment_locale()
{
    try {
        return std::locale("");
    } catch (std::runtime_error const&) {
        // LANG or LC_* name a locale that is not installed.
        return std::locale::classic();
    }
}

} // namespace

std::locale const& user_locale()
{
    static std::locale const locale = environment_locale();
    return locale;
}

} // namespace Corvane::PrettyPrinter
