#pragma once

// The light scheme of the Solarized palette: the one theme of the graphical program.

#include "core/theme.h"

namespace Corvane::GUI {

// One instance per process, made on first use and destroyed at exit.
class SolarizedLightTheme : public Theme {
public:
    // Made on the first call (after the application object exists: the palette
    // starts from the application's).
    static SolarizedLightTheme const* instance();
    // Shares the instance as the process's theme.
    static void activate();

private:
    SolarizedLightTheme();
};

} // namespace Corvane::GUI
