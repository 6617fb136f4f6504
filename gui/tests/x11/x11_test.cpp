// The rig under an X server: the xcb platform shows, activates and pictures a window. There is no
// window manager under Xvfb, so the test activates the window itself before waiting for it.
#include <QGuiApplication>
#include <QImage>
#include <QtTest>

#include <gtest/gtest.h>

#include "core/solarized_light_theme.h"
#include "pictures.h"
#include "theme_sample_window.h"

namespace Corvane::GUI {
namespace {

TEST(GUITestRigOnX11, AWindowIsShownActivatedAndPictured)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    SolarizedLightTheme::activate();
    Testing::ThemeSampleWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QGuiApplication::focusWindow(), window.windowHandle());
    QString const path = Testing::save_picture(window, 65, QStringLiteral("theme_xcb"));
    ASSERT_FALSE(path.isEmpty());
    QImage const picture(path);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(QColor(picture.pixel(1, 1)), Theme::instance()->base_color());
}

} // namespace
} // namespace Corvane::GUI
