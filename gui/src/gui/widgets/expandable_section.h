#pragma once

// A header with a disclosure triangle and a title above a layout of child widgets that the triangle shows
// and hides: the child-task list of the main window's task rows.

#include <QString>
#include <QWidget>

namespace Corvane::GUI {

class RotateableTriangle;

// GUI thread only. The owner calls setTriangleSize once after construction and gives the section a layout
// for its child widgets; the header lies in the contents margins that setTriangleSize adds. A new section
// is collapsed.
class ExpandableSection : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded)

public:
    explicit ExpandableSection(QWidget* parent = nullptr);

    // The triangle's column is `width` wide, and the header as high as that or the font's height; the
    // triangle is a `size` square centred in the column's first square. Adds the header to the contents
    // margins (again at each call).
    void setTriangleSize(double width, double size);
    QString title() const { return title_; }
    // Does not repaint.
    void setTitle(QString const& title);
    bool expanded() const { return expanded_; }
    // Turns the triangle (animated) and shows or hides the widgets of the layout; nothing when the state
    // does not change.
    void setExpanded(bool expanded);

protected:
    void paintEvent(QPaintEvent* event) override;

private Q_SLOTS:
    void triangle_clicked();

private:
    RotateableTriangle* triangle_;
    QString title_;
    double triangle_width_ = 0.0;
    double header_height_ = 0.0;
    bool expanded_ = false;
};

} // namespace Corvane::GUI
