/*
 * Draws a titled header and shows or hides the widgets below it. A click on the triangle reaches
 * triangle_clicked, which flips the state through setExpanded, the one place that changes
 * expanded_. The header has no widget of its own apart from the triangle: setTriangleSize reserves
 * its room in the contents margins, and paintEvent writes the title there.
 */
#include "gui/widgets/expandable_section.h"

#include <algorithm>

#include <QFontMetrics>
#include <QLayout>
#include <QPainter>

#include "gui/widgets/rotateable_triangle.h"

namespace Corvane::GUI {

namespace {

// Pointing down when expanded, right when collapsed.
double triangle_angle(bool expanded)
{
    return expanded ? 0.0 : -90.0;
}

} // namespace

ExpandableSection::ExpandableSection(QWidget* parent) : QWidget(parent), triangle_(new RotateableTriangle(this))
{
    connect(triangle_, SIGNAL(triangle_clicked()), this, SLOT(triangle_clicked()));
}

void ExpandableSection::setTriangleSize(double width, double size)
{
    triangle_width_ = width;
    // With a width of 20, a size of 10 and a font 24 high, the header is 24 high and the triangle
    // sits at (5, 7).
    header_height_ = std::max(static_cast<double>(fontMetrics().height()), width);
    triangle_->setGeometry(static_cast<int>(0.5 * (width - size)), static_cast<int>(0.5 * (header_height_ - size)),
                           static_cast<int>(size), static_cast<int>(size));
    triangle_->setAngle(triangle_angle(expanded_));
    QMargins const margins = contentsMargins();
    setContentsMargins(margins.left() + static_cast<int>(width), margins.top() + static_cast<int>(header_height_),
                       margins.right(), margins.bottom());
}

void ExpandableSection::setTitle(QString const& title)
{
    title_ = title;
}

void ExpandableSection::setExpanded(bool expanded)
{
    if (expanded == expanded_)
        return;
    expanded_ = expanded;
    triangle_->setAngleAnimate(triangle_angle(expanded));
    if (QLayout* const children = layout()) {
        for (int i = 0; i < children->count(); ++i) {
            // Spacers and nested layouts have no widget and are passed over; a widget added later
            // keeps its own visibility until the next change.
            if (QWidget* const child = children->itemAt(i)->widget())
                child->setVisible(expanded);
        }
    }
    updateGeometry();
}

void ExpandableSection::triangle_clicked()
{
    setExpanded(!expanded());
}

void ExpandableSection::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QColor const color = palette().color(QPalette::WindowText);
    painter.setPen(color);
    painter.setBrush(QBrush(color, Qt::SolidPattern));
    painter.drawText(QRectF(triangle_width_, 0, width(), header_height_), Qt::AlignLeft | Qt::AlignVCenter, title_);
}

} // namespace Corvane::GUI
