// The blur hint under an X server: both window-manager properties on the window's native handle, with
// their types, formats and values, read back from the server.
#include <vector>

#include <QGuiApplication>
#include <QWidget>
#include <QX11Info>
#include <QtTest>

#include <gtest/gtest.h>

#include "core/auto_update/auto_updater.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace Corvane::GUI {
namespace {

struct Property {
    Atom type = 0;
    int format = 0;
    std::vector<long> values;
};

Property read_property(Display* display, Window window, char const* name)
{
    Property property;
    Atom const atom = XInternAtom(display, name, True);
    if (atom == 0)
        return property;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, atom, 0, 16, False, AnyPropertyType, &property.type, &property.format,
                           &count, &remaining, &data) != 0)
        return property;
    // Format 32 comes back as an array of long.
    if (property.format == 32)
        for (unsigned long i = 0; i < count; ++i)
            property.values.push_back(reinterpret_cast<long*>(data)[i]);
    XFree(data);
    return property;
}

TEST(BlurBehindWidget, SetsBothPropertiesOnTheNativeWindow)
{
    ASSERT_TRUE(QX11Info::isPlatformX11());
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    blur_behind_widget(&window);
    Display* const display = QX11Info::display();
    auto const native = static_cast<Window>(window.winId());
    Property const kde = read_property(display, native, "_KDE_NET_WM_BLUR_BEHIND_REGION");
    EXPECT_EQ(kde.type, XA_CARDINAL);
    EXPECT_EQ(kde.format, 32);
    EXPECT_EQ(kde.values, std::vector<long>{0});
    Property const compiz = read_property(display, native, "_COMPIZ_WM_WINDOW_BLUR");
    EXPECT_EQ(compiz.type, XA_INTEGER);
    EXPECT_EQ(compiz.format, 32);
    EXPECT_EQ(compiz.values, (std::vector<long>{2, 0}));
}

} // namespace
} // namespace Corvane::GUI
