#pragma once

// The colours, fonts and palette of the graphical program. One theme is shared by
// the whole process; widgets read it through Theme::instance() when they build
// their look, and copy what they use, so the theme is set once at start-up,
// after the application object exists and before the first window is made.

#include <QColor>
#include <QFont>
#include <QPalette>

namespace Corvane::GUI {

// The base leaves every colour invalid, both fonts default and the palette the
// application's default; a concrete theme fills them in its constructor. Read
// only once shared, so any thread may read it.
class Theme {
public:
    Theme();
    Theme(Theme const&) = delete;
    Theme& operator=(Theme const&) = delete;
    virtual ~Theme();

    // The shared theme; null until one has been set.
    static Theme const* instance();
    // Makes the theme's standard font the application's default font, then shares
    // the theme. The caller keeps the theme alive for the rest of the process.
    static void set_shared_theme(Theme const* theme);

    // Role Base of the palette; information windows' background too.
    QColor const& base_color() const { return base_color_; }
    // Role Highlight of the palette: the background of selected text.
    QColor const& highlight_color() const { return highlight_color_; }
    // Roles Text and HighlightedText of the palette.
    QColor const& primary_text_color() const { return primary_text_color_; }
    QColor const& error_color() const { return error_color_; }
    QColor const& warning_color() const { return warning_color_; }
    // The console prompt, and titles and headings of information windows.
    QColor const& prompt_color() const { return prompt_color_; }
    // Edges between machines in the counterexample debugger's machine hierarchy.
    QColor const& machine_hierarchy_edge_color() const { return machine_hierarchy_edge_color_; }
    // Information windows, values and statistics.
    QFont const& fixed_width_font() const { return fixed_width_font_; }
    // Every other text; the application's default font.
    QFont const& standard_font() const { return standard_font_; }
    // For widgets that show text.
    QPalette const& palette() const { return palette_; }
    QColor const& red_traffic_light_color() const { return red_traffic_light_color_; }
    QColor const& yellow_traffic_light_color() const { return yellow_traffic_light_color_; }
    QColor const& green_traffic_light_color() const { return green_traffic_light_color_; }
    // A status light that is off.
    QColor const& inactive_traffic_light_color() const { return inactive_traffic_light_color_; }

protected:
    QColor base_color_;
    QColor highlight_color_;
    QColor primary_text_color_;
    QColor error_color_;
    QColor warning_color_;
    QColor prompt_color_;
    QColor machine_hierarchy_edge_color_;
    QFont fixed_width_font_;
    QFont standard_font_;
    QPalette palette_;
    QColor red_traffic_light_color_;
    QColor yellow_traffic_light_color_;
    QColor green_traffic_light_color_;
    QColor inactive_traffic_light_color_;
};

} // namespace Corvane::GUI
