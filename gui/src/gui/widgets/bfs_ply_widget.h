#pragma once

// The shape of a breadth-first search: one thin bar per ply, top to bottom, each centred and as wide as its
// ply's number of states relative to the largest ply; the ply still being explored in a second colour.
// Hovering a bar highlights it and tells its ply number and state count.

#include <cstdint>
#include <vector>

#include <QRect>
#include <QString>
#include <QWidget>

namespace Corvane::GUI {

// GUI thread only. Each setPlySizes replaces everything; the widget keeps no history.
class BFSPlyWidget : public QWidget {
    Q_OBJECT

public:
    explicit BFSPlyWidget(QWidget* parent = nullptr);

    // The state counts of the finished plies, and that of the ply being explored (0 when none), which then
    // comes last.
    void setPlySizes(std::vector<std::uint64_t> const& plys, std::uint64_t current);
    // Lays the bars out for the current width and fixes the height to hold them.
    void recompute_plys();
    // "Ply N (COUNT states)" for the first bar at the point, borders included; a null text off the bars.
    QString tooltipForPosition(QPoint const& position) const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<std::uint64_t> ply_sizes_;
    std::vector<QRect> bars_;
    bool in_progress_ = false;
};

} // namespace Corvane::GUI
