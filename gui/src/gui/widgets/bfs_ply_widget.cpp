/*
 * Turns a list of ply sizes into a column of centred bars and answers the pointer over them.
 * setPlySizes and a resize both end in recompute_plys, which rebuilds bars_ from ply_sizes_;
 * painting and tooltips then only read the two, matching them by index. The highlight is not
 * stored: paintEvent works it out from the pointer's position, so the mouse handlers just ask for
 * a repaint.
 */
#include "gui/widgets/bfs_ply_widget.h"

#include <algorithm>

#include <QCursor>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "core/theme.h"

namespace Corvane::GUI {

namespace {

// Bars are five pixels high, 7.5 apart (seven once truncated), with gaps between them.
constexpr int bar_height = 5;
constexpr double bar_pitch = 7.5;

} // namespace

BFSPlyWidget::BFSPlyWidget(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events come only while a button is held, and the highlight and
    // tooltip would not follow a plain hover.
    setAttribute(Qt::WA_MouseTracking);
}

void BFSPlyWidget::setPlySizes(std::vector<std::uint64_t> const& plys, std::uint64_t current)
{
    ply_sizes_ = plys;
    in_progress_ = current != 0;
    if (in_progress_)
        ply_sizes_.push_back(current);
    adjustSize();
    recompute_plys();
}

void BFSPlyWidget::recompute_plys()
{
    bars_.clear();
    if (ply_sizes_.empty()) {
        setFixedHeight(0);
        repaint();
        return;
    }
    double const largest = static_cast<double>(*std::max_element(ply_sizes_.begin(), ply_sizes_.end()));
    double const w = width();
    double y = 0;
    for (std::uint64_t const size : ply_sizes_) {
        // With a width of 200 and a largest ply of 100 states, a ply of 50 gets a bar 100 wide
        // starting at x = 50.
        double const bar_width = static_cast<double>(size) / largest * w;
        int const x = static_cast<int>((w - bar_width) * 0.5);
        bars_.emplace_back(x, static_cast<int>(y), static_cast<int>(bar_width), bar_height);
        // Truncated at each step, so the tops are 0, 7, 14 and so on; the fraction does not build
        // up.
        y = static_cast<int>(y + bar_pitch);
    }
    // A changed height can send a resize event, which runs this method again. bars_ is complete by
    // then, and the second run finds the height already set, so it ends there.
    setFixedHeight(static_cast<int>(7 * static_cast<double>(ply_sizes_.size()) - 2.5));
    repaint();
}

QString BFSPlyWidget::tooltipForPosition(QPoint const& position) const
{
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        if (bars_[i].contains(position, false))
            return QStringLiteral("Ply %1 (%L2 states)").arg(i + 1).arg(ply_sizes_[i]);
    }
    return QString();
}

QSize BFSPlyWidget::sizeHint() const
{
    if (ply_sizes_.empty())
        return QSize(0, 0);
    return QSize(100, static_cast<int>(bar_pitch * static_cast<double>(ply_sizes_.size()) - 2.5));
}

bool BFSPlyWidget::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto* const help = static_cast<QHelpEvent*>(event);
    QString const tip = tooltipForPosition(help->pos());
    // An empty text hides a tip left over from another bar.
    if (tip.isNull()) {
        QToolTip::showText(help->globalPos(), QString());
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), tip);
    }
    return true;
}

void BFSPlyWidget::mouseMoveEvent(QMouseEvent* event)
{
    QString const tip = tooltipForPosition(event->pos());
    if (!tip.isNull())
        QToolTip::showText(event->globalPos(), tip);
    QWidget::mouseMoveEvent(event);
    repaint();
}

void BFSPlyWidget::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    repaint();
}

void BFSPlyWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    QToolTip::showText(QPoint(0, 0), QString());
    repaint();
}

// The bar under the pointer is darkened.
void BFSPlyWidget::paintEvent(QPaintEvent*)
{
    Theme const& theme = *Theme::instance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPoint const pointer = mapFromGlobal(QCursor::pos());
    bool const under_mouse = testAttribute(Qt::WA_UnderMouse);
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        bool const current = in_progress_ && i + 1 == bars_.size();
        QColor color = current ? theme.prompt_color() : theme.warning_color();
        if (under_mouse && bars_[i].contains(pointer))
            color = color.darker(150);
        painter.setPen(color);
        painter.setBrush(QBrush(color, Qt::SolidPattern));
        painter.drawRects(&bars_[i], 1);
    }
}

void BFSPlyWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    recompute_plys();
}

} // namespace Corvane::GUI
