/*
 * Fills the fields inherited from Theme with fixed colours and fonts, once, in the constructor.
 * activate() shares the same object that instance() returns. The palette is a copy of the
 * application's with four roles replaced, so later changes to the application's palette do not
 * reach it.
 */
#include "core/solarized_light_theme.h"

#include <QGuiApplication>
#include <QStringList>

namespace Corvane::GUI {

namespace {

// A font from a list of families tried in order, falling back by the style hint
// when none is installed.
QFont font_from_families(QString const& families, QFont::StyleHint hint)
{
    QFont font(families, 12);
    // The split does not trim, so a blank after a comma in the list would become part of the
    // family name.
    font.setFamilies(families.split(QLatin1Char(',')));
    font.setStyleHint(hint, QFont::PreferDefault);
    return font;
}

} // namespace

SolarizedLightTheme::SolarizedLightTheme()
{
    base_color_ = QColor(253, 246, 227);
    highlight_color_ = QColor(238, 232, 213);
    primary_text_color_ = QColor(101, 123, 131);
    error_color_ = QColor(220, 50, 47);
    warning_color_ = QColor(203, 75, 22);
    prompt_color_ = QColor(38, 139, 210);
    machine_hierarchy_edge_color_ = QColor(203, 75, 22);
    // Copies the value, so error_color_ must be set before this line; the same holds for
    // prompt_color_ below.
    red_traffic_light_color_ = error_color_;
    yellow_traffic_light_color_ = QColor(181, 137, 0);
    green_traffic_light_color_ = QColor(133, 153, 0);
    inactive_traffic_light_color_ = prompt_color_;

    fixed_width_font_ = font_from_families(
        QStringLiteral("Menlo-Regular,Mensch,Bitstream Vera,DejaVu Sans Mono,Nimbus Mono L,Monaco,Courier New,Courier"),
        QFont::TypeWriter);
    standard_font_ = font_from_families(QStringLiteral("Helvetica,arial"), QFont::SansSerif);

    palette_ = QGuiApplication::palette();
    // QPalette::All gives active, inactive and disabled widgets the same brush. Highlighted text
    // keeps the normal text colour, so a selection changes only the background.
    palette_.setBrush(QPalette::All, QPalette::Base, QBrush(base_color_));
    palette_.setBrush(QPalette::All, QPalette::Highlight, QBrush(highlight_color_));
    palette_.setBrush(QPalette::All, QPalette::HighlightedText, QBrush(primary_text_color_));
    palette_.setBrush(QPalette::All, QPalette::Text, QBrush(primary_text_color_));
}

SolarizedLightTheme const* SolarizedLightTheme::instance()
{
    static SolarizedLightTheme const theme;
    return &theme;
}

void SolarizedLightTheme::activate()
{
    set_shared_theme(instance());
}

} // namespace Corvane::GUI
