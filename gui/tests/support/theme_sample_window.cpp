/*
 * Fills a window, entirely in its constructor, with samples of what the shared Theme returns.
 * Colours go through a small label painted as a swatch, fonts through a line of text naming the
 * family really in use, and a text box shows the palette on a selected line. The theme is read
 * once, and nothing here updates the window afterwards.
 */
#include "theme_sample_window.h"

#include <utility>
#include <vector>

#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

#include "core/theme.h"

namespace Corvane::GUI::Testing {

namespace {

// The label is returned without a parent. It gets one when the layout holding it joins the
// window's layout, and the window then deletes it.
QLabel* swatch(QColor const& color)
{
    auto* label = new QLabel;
    label->setFixedSize(48, 20);
    label->setFrameShape(QFrame::Box);
    // A label does not paint its own background by default, so without this the Window colour set
    // below would not show.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, color);
    label->setPalette(palette);
    return label;
}

QString font_text(QFont const& font)
{
    // QFontInfo describes the font that matching really picked, which can differ from the family
    // asked for. The point size comes from the request itself and is -1 for a font sized in
    // pixels.
    QFontInfo const resolved(font);
    return QStringLiteral("%1 pt, resolved to %2%3")
        .arg(font.pointSize())
        .arg(resolved.family(), resolved.fixedPitch() ? QStringLiteral(" (fixed pitch)") : QString());
}

} // namespace

ThemeSampleWindow::ThemeSampleWindow()
{
    Theme const& theme = *Theme::instance();
    setWindowTitle(QStringLiteral("Theme"));
    QPalette window_palette = theme.palette();
    window_palette.setColor(QPalette::Window, theme.base_color());
    window_palette.setColor(QPalette::WindowText, theme.primary_text_color());
    setPalette(window_palette);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Solarized light"));
    QFont title_font = theme.standard_font();
    title_font.setBold(true);
    title->setFont(title_font);
    QPalette title_palette = window_palette;
    title_palette.setColor(QPalette::WindowText, theme.prompt_color());
    title->setPalette(title_palette);
    layout->addWidget(title);

    std::vector<std::pair<char const*, QColor>> const colors{
        {"base", theme.base_color()},
        {"highlight", theme.highlight_color()},
        {"primary text", theme.primary_text_color()},
        {"error", theme.error_color()},
        {"warning", theme.warning_color()},
        {"prompt", theme.prompt_color()},
        {"machine hierarchy edge", theme.machine_hierarchy_edge_color()},
        {"red traffic light", theme.red_traffic_light_color()},
        {"yellow traffic light", theme.yellow_traffic_light_color()},
        {"green traffic light", theme.green_traffic_light_color()},
        {"inactive traffic light", theme.inactive_traffic_light_color()},
    };
    auto* grid = new QGridLayout;
    int row = 0;
    for (auto const& [name, color] : colors) {
        grid->addWidget(swatch(color), row, 0);
        grid->addWidget(new QLabel(QString::fromLatin1(name)), row, 1);
        auto* value = new QLabel(color.name());
        value->setFont(theme.fixed_width_font());
        grid->addWidget(value, row, 2);
        ++row;
    }
    // Until here the grid belongs to no widget and its labels have no parent; this call makes them
    // children of the window.
    layout->addLayout(grid);

    auto* standard = new QLabel(QStringLiteral("Standard font: ") + font_text(theme.standard_font()));
    standard->setFont(theme.standard_font());
    layout->addWidget(standard);
    auto* fixed = new QLabel(QStringLiteral("Fixed-width font: ") + font_text(theme.fixed_width_font()));
    fixed->setFont(theme.fixed_width_font());
    layout->addWidget(fixed);

    auto* text = new QPlainTextEdit;
    text->setFont(theme.fixed_width_font());
    text->setPalette(theme.palette());
    text->setPlainText(QStringLiteral("P = a -> b -> P\nQ = a -> Q [] b -> STOP\nassert P [T= Q"));
    QTextCursor cursor = text->textCursor();
    // The first line has 15 characters and a line break, so position 16 starts the second line.
    // That line has 23 characters and its break at 39, so moving to 40 with the anchor kept
    // selects exactly the second line with its break.
    cursor.setPosition(16);
    cursor.setPosition(40, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    text->setFixedHeight(80);
    layout->addWidget(text);
    // Taken last, because the hint covers only the widgets already in the layout.
    resize(520, sizeHint().height());
}

} // namespace Corvane::GUI::Testing
