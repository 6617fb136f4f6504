// The shared theme: unset until activated, then the Solarized light tables; its fonts as this machine
// resolves them.
#include <functional>
#include <vector>

#include <QApplication>
#include <QFontInfo>

#include <gtest/gtest.h>

#include "core/solarized_light_theme.h"

namespace Corvane::GUI {
namespace {

// The only test of this program that shares a theme.
TEST(Theme, UnsetUntilActivatedThenTheSolarizedLightTables)
{
    // Holds just as long as nothing in this process has activated a theme, so it has to come
    // before the call below.
    EXPECT_EQ(Theme::instance(), nullptr);
    SolarizedLightTheme::activate();
    Theme const* theme = Theme::instance();
    ASSERT_NE(theme, nullptr);
    // The base class and the derived class hand out the same object.
    EXPECT_EQ(theme, SolarizedLightTheme::instance());

    // Each row pairs a getter, held as a pointer to a const member function, with the colour
    // written out as a literal, so a changed table entry fails under its own name.
    struct Row {
        char const* name;
        QColor const& (Theme::*color)() const;
        QColor expected;
    };
    std::vector<Row> const rows{
        {"base", &Theme::base_color, QColor(253, 246, 227)},
        {"highlight", &Theme::highlight_color, QColor(238, 232, 213)},
        {"primary text", &Theme::primary_text_color, QColor(101, 123, 131)},
        {"error", &Theme::error_color, QColor(220, 50, 47)},
        {"warning", &Theme::warning_color, QColor(203, 75, 22)},
        {"prompt", &Theme::prompt_color, QColor(38, 139, 210)},
        {"machine hierarchy edge", &Theme::machine_hierarchy_edge_color, QColor(203, 75, 22)},
        {"red traffic light", &Theme::red_traffic_light_color, QColor(0xdc, 0x32, 0x2f)},
        {"yellow traffic light", &Theme::yellow_traffic_light_color, QColor(181, 137, 0)},
        {"green traffic light", &Theme::green_traffic_light_color, QColor(133, 153, 0)},
        {"inactive traffic light", &Theme::inactive_traffic_light_color, QColor(0x26, 0x8b, 0xd2)},
    };
    for (Row const& row : rows) {
        QColor const& color = (theme->*row.color)();
        EXPECT_EQ(color, row.expected) << row.name << ": " << color.name().toStdString();
        // QColor's equality covers alpha too. This states separately that the colours are opaque.
        EXPECT_EQ(color.alpha(), 255) << row.name;
    }
    // Some roles share a colour on purpose of the tables: 0xdc, 0x32, 0x2f is 220, 50, 47, the
    // error colour, and 0x26, 0x8b, 0xd2 is 38, 139, 210, the prompt colour.
    EXPECT_EQ(theme->red_traffic_light_color(), theme->error_color());
    EXPECT_EQ(theme->inactive_traffic_light_color(), theme->prompt_color());
    EXPECT_EQ(theme->warning_color(), theme->machine_hierarchy_edge_color());

    QFont const& fixed = theme->fixed_width_font();
    // The adjacent literals join to "Nimbus Mono L", and splitting at the commas gives eight
    // families. Their order matters, because Qt tries them from first to last.
    EXPECT_EQ(fixed.families(), QStringLiteral("Menlo-Regular,Mensch,Bitstream Vera,DejaVu Sans Mono,Nimbus Mono "
                                               "L,Monaco,Courier New,Courier")
                                    .split(QLatin1Char(',')));
    // The hint guides the choice when none of the listed families is installed.
    EXPECT_EQ(fixed.styleHint(), QFont::TypeWriter);
    EXPECT_EQ(fixed.styleStrategy(), QFont::PreferDefault);
    EXPECT_EQ(fixed.pointSize(), 12);
    QFont const& standard = theme->standard_font();
    EXPECT_EQ(standard.families(), (QStringList{QStringLiteral("Helvetica"), QStringLiteral("arial")}));
    EXPECT_EQ(standard.styleHint(), QFont::SansSerif);
    EXPECT_EQ(standard.pointSize(), 12);
    // Activation also sets the application's font, a change that reaches beyond the theme object.
    EXPECT_EQ(QApplication::font(), standard);

    QPalette const& palette = theme->palette();
    // A palette stores its colours per group, so a role set for the active group alone would look
    // different in inactive or disabled widgets.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(palette.color(group, QPalette::Base), theme->base_color()) << group;
        EXPECT_EQ(palette.color(group, QPalette::Highlight), theme->highlight_color()) << group;
        EXPECT_EQ(palette.color(group, QPalette::Text), theme->primary_text_color()) << group;
        // Selected text keeps the ordinary text colour, so the highlight behind it has to stay
        // light enough to read it on.
        EXPECT_EQ(palette.color(group, QPalette::HighlightedText), theme->primary_text_color()) << group;
        EXPECT_EQ(palette.brush(group, QPalette::Base).style(), Qt::SolidPattern) << group;
    }
    // Roles the theme leaves alone keep the application's.
    EXPECT_EQ(palette.color(QPalette::Button), QApplication::palette().color(QPalette::Button));
}

// On Debian, fonts-dejavu-core provides DejaVu Sans Mono, which the fixed-width list names, and none of
// the standard font's families: that one falls back to a sans-serif family by its style hint.
TEST(Theme, FontsResolveToInstalledFamiliesOfTheirKind)
{
    SolarizedLightTheme const* theme = SolarizedLightTheme::instance();
    // QFontInfo describes the font that was actually matched, whereas the QFont holds just the
    // request.
    QFontInfo const fixed(theme->fixed_width_font());
    EXPECT_TRUE(fixed.fixedPitch()) << fixed.family().toStdString();
    // This is the fourth family in the list, so the result also depends on the three before it not
    // being installed.
    EXPECT_EQ(fixed.family(), QStringLiteral("DejaVu Sans Mono"));
    QFontInfo const standard(theme->standard_font());
    // Neither Helvetica nor arial is matched here, so this family comes from the fallback.
    EXPECT_EQ(standard.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_FALSE(standard.fixedPitch());
}

} // namespace
} // namespace Corvane::GUI
