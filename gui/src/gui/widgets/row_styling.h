#pragma once

// What the rows and small windows of the main window share: tool tips that show script text literally,
// palettes with one role changed, and where a row's window opens.

#include <QBrush>
#include <QColor>
#include <QPalette>
#include <QString>
#include <QTextDocument>
#include <QWidget>

namespace Corvane::GUI {

// A tool tip made from script text, task names or status lines, which may look like markup (a CSPM
// sequence <a>): rich text that shows the text as written.
inline QString plain_tool_tip(QString const& text)
{
    return Qt::convertFromPlainText(text);
}

// A copy of the palette with one role in one colour in every colour group.
inline QPalette with_role(QPalette palette, QPalette::ColorRole role, QColor const& color)
{
    palette.setBrush(role, QBrush(color, Qt::SolidPattern));
    return palette;
}

// Moves a window just shown so that its right edge meets the row's status light, top-aligned with it.
inline void place_left_of(QWidget& window, QWidget const& row, QWidget const& status_light)
{
    QPoint const corner = row.mapToGlobal(status_light.pos());
    window.move(corner.x() - window.width(), corner.y());
}

} // namespace Corvane::GUI
