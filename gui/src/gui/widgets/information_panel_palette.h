#pragma once

// The look of the information panels and sidebars: their palette, and the fixed-width font with it.

#include <QFont>
#include <QPalette>

namespace Corvane::GUI {

// A copy of the theme's palette with, for every colour group, Window the base colour, Text the primary
// text colour and WindowText the prompt colour (names and box titles); for the panels' contents
// WindowText is the primary text colour too. GUI thread only, once the theme is shared.
QPalette information_panel_palette(bool contents);

// Gives each widget the palette and the font, through the widget's own setters (the scrolling label's
// reach its inner label).
template <class... Widgets>
void set_panel_look(QPalette const& palette, QFont const& font, Widgets*... widgets)
{
    ((widgets->setPalette(palette), widgets->setFont(font)), ...);
}

} // namespace Corvane::GUI
