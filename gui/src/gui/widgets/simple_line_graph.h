#pragma once

// A small strip chart: one value over time from a data source, a window of fixed width on the x axis that
// follows the newest values while data arrives (older ones are reached with the horizontal scroll bar), and
// a read-out of the value under the mouse. The assertion information window shows the states explored per
// second and the bytes stored with it.

#include <memory>

#include <QAbstractScrollArea>

#include "gui/widgets/simple_line_graph_data_source.h"

namespace Corvane::GUI {

// GUI thread only. Owns its data source. The x window lives in the horizontal scroll bar: its page step is
// the window's width in x units, its value the window's left edge.
class SimpleLineGraph : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit SimpleLineGraph(QWidget* parent = nullptr);
    ~SimpleLineGraph() override;

    // Takes the source over (the caller's pointer is left empty) and deletes the previous one; the graph
    // repaints whenever the source reports an update.
    void setDataSource(std::unique_ptr<SimpleLineGraphDataSource>& source);
    void setDataSource(std::unique_ptr<SimpleLineGraphDataSource>&& source);
    // Dashed lines at the lowest and highest value shown; on at first.
    void setShowMinMaxLines(bool show);
    // The width of the x window; 60 at first.
    void setSlidingWindow(unsigned width);

    QSize sizeHint() const override;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Moves the scroll bar's maximum to the data's end; a window that showed the newest data follows it.
    void follow_data(double data_width);

    std::unique_ptr<SimpleLineGraphDataSource> source_;
    bool show_min_max_lines_ = true;
};

} // namespace Corvane::GUI
