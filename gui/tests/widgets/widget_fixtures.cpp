/*
 * Gives widget tests a common theme, ways to show windows and move the pointer, and images to
 * compare. The theme is activated by a global test environment that is registered during static
 * initialisation, before main runs. Helpers that wait on the window system return false on a
 * timeout, so callers must check the result.
 */
#include "widget_fixtures.h"

#include <cstdlib>

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "core/solarized_light_theme.h"
#include "event_loop.h"

namespace Corvane::GUI::Testing {

namespace {

// Shares the program's theme before the first test, as the graphical program does at start-up.
class ThemeEnvironment : public ::testing::Environment {
public:
    void SetUp() override { SolarizedLightTheme::activate(); }
};

::testing::Environment* const theme_environment = ::testing::AddGlobalTestEnvironment(new ThemeEnvironment);

} // namespace

bool show_active(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowExposed(&window) && QTest::qWaitForWindowActive(&window);
}

bool move_pointer(QWidget& widget, QPoint position, bool inside)
{
    QCursor::setPos(widget.mapToGlobal(position));
    return handle_events_until([&] { return widget.underMouse() == inside; }, 5000);
}

QImage render_widget(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; the fill makes unpainted pixels transparent.
    image.fill(Qt::transparent);
    // The empty flags leave out the window background and child widgets, which the default flags
    // would paint.
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

QImage shown_image(QWidget& window)
{
    return window.screen()->grabWindow(window.winId()).toImage();
}

bool fully_transparent(QImage const& image)
{
    // An image without pixels counts as transparent.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

bool close_colors(QColor a, QColor b, int tolerance)
{
    // Alpha is compared like the colour channels.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace Corvane::GUI::Testing
