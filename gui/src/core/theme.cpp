/*
 * Keeps the shared theme in an atomic pointer; the release store pairs with the acquire load, so a
 * reader sees the theme's contents complete.
 */
#include "core/theme.h"

#include <atomic>

#include <QGuiApplication>

namespace Corvane::GUI {

namespace {

std::atomic<Theme const*> shared_theme{nullptr};

} // namespace

Theme::Theme() = default;

Theme::~Theme() = default;

Theme const* Theme::instance()
{
    return shared_theme.load(std::memory_order_acquire);
}

void Theme::set_shared_theme(Theme const* theme)
{
    QGuiApplication::setFont(theme->standard_font());
    shared_theme.store(theme, std::memory_order_release);
}

} // namespace Corvane::GUI
