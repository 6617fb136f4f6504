#pragma once

// What the forms of the graph windows share: the graph view and the side bar in a splitter that fills the
// window, and the row of the zoom slider and the Save button at the bottom of the side bar.

#include <QGridLayout>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QWidget>

namespace Corvane::GUI {

class MapsStyleView;

// The window's "gridLayout_2" (margins 5) with "splitter" at row 1, column 0, spanning 2 rows and 2 columns,
// holding "graphGraphicsView" and "sidebar" (no focus) with its "gridLayout" (margins 0).
struct GraphWindowFrame {
    QGridLayout* window_layout;
    QSplitter* splitter;
    MapsStyleView* view;
    QWidget* sidebar;
    QGridLayout* sidebar_layout;
};
GraphWindowFrame make_graph_window_frame(QWidget* window);

// "zoomSlider" (1 to 100, at 50, ticks below) in column 0 and "saveButton" in column 2 of the row, with a
// spacer between them; the texts come from set_zoom_row_texts.
void add_zoom_row(QWidget* sidebar, QGridLayout* layout, int row, QSlider*& slider, QPushButton*& save_button);
void set_zoom_row_texts(char const* context, QSlider* slider, QPushButton* save_button);

} // namespace Corvane::GUI
