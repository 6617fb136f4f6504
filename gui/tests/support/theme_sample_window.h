#pragma once

// A window that shows the shared theme: each colour as a swatch with its name and value, the two fonts
// with the families they resolved to, and text in the theme's palette with a selection. The rig's smoke
// tests take its picture on each platform.

#include <QWidget>

namespace Corvane::GUI::Testing {

// Needs a shared theme (Theme::instance() not null).
class ThemeSampleWindow : public QWidget {
public:
    ThemeSampleWindow();
};

} // namespace Corvane::GUI::Testing
