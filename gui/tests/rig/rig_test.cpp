// The rig itself, offscreen: the environment every GUI test program runs in, and a window's picture.
#include <cstdlib>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QSettings>
#include <QtTest>

#include <gtest/gtest.h>

#include "core/solarized_light_theme.h"
#include "pictures.h"
#include "theme_sample_window.h"

namespace Corvane::GUI {
namespace {

TEST(GUITestRig, RunsOffscreenInAFreshSettingsFolderInTheCLocale)
{
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    EXPECT_STREQ(std::getenv("LANG"), "C.UTF-8");
    EXPECT_EQ(std::getenv("LC_ALL"), nullptr);
    EXPECT_EQ(QLocale().name(), QStringLiteral("C"));

    // QSettings keeps its file in this run's folder, which nothing else has written to.
    QString const config = QString::fromLocal8Bit(std::getenv("XDG_CONFIG_HOME"));
    ASSERT_FALSE(config.isEmpty());
    EXPECT_TRUE(config.startsWith(QDir::tempPath()) || config.startsWith(QStringLiteral("/tmp")))
        << config.toStdString();
    QSettings settings;
    EXPECT_TRUE(settings.fileName().startsWith(config + QLatin1Char('/'))) << settings.fileName().toStdString();
    EXPECT_TRUE(settings.allKeys().isEmpty());
}

TEST(GUITestRig, AShownWindowIsPictured)
{
    SolarizedLightTheme::activate();
    Testing::ThemeSampleWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QString const path = Testing::save_picture(window, 65, QStringLiteral("theme_offscreen"));
    ASSERT_FALSE(path.isEmpty());
    QImage const picture(path);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), window.size() * window.devicePixelRatioF());
    EXPECT_EQ(QColor(picture.pixel(1, 1)), Theme::instance()->base_color());
}

} // namespace
} // namespace Corvane::GUI
