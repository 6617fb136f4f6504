/*
 * Copies the shared theme's palette and overrides three roles, so the other roles keep the theme's
 * colours; only WindowText depends on the argument.
 */
#include "gui/widgets/information_panel_palette.h"

#include "core/theme.h"

namespace Corvane::GUI {

QPalette information_panel_palette(bool contents)
{
    Theme const& theme = *Theme::instance();
    QPalette palette = theme.palette();
    palette.setColor(QPalette::Window, theme.base_color());
    palette.setColor(QPalette::Text, theme.primary_text_color());
    palette.setColor(QPalette::WindowText, contents ? theme.primary_text_color() : theme.prompt_color());
    return palette;
}

} // namespace Corvane::GUI
