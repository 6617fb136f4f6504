/*
 * Builds the widgets that the forms of graph windows have in common. make_graph_window_frame has
 * to run first, because add_zoom_row fills the side bar and grid it returns, and
 * set_zoom_row_texts in turn needs the slider and button that add_zoom_row hands back. Each widget
 * gets a Qt parent, which deletes it, so the returned pointers give access and not ownership.
 */
#include "gui/graph_window_form_parts.h"

#include <QCoreApplication>
#include <QSizePolicy>
#include <QSpacerItem>

#include "gui/widgets/maps_style_view.h"

namespace Corvane::GUI {

GraphWindowFrame make_graph_window_frame(QWidget* window)
{
    GraphWindowFrame frame{};
    frame.window_layout = new QGridLayout(window);
    frame.window_layout->setObjectName(QStringLiteral("gridLayout_2"));
    frame.window_layout->setContentsMargins(5, 5, 5, 5);

    frame.splitter = new QSplitter(window);
    frame.splitter->setObjectName(QStringLiteral("splitter"));
    frame.splitter->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
    frame.splitter->setOrientation(Qt::Horizontal);

    frame.view = new MapsStyleView(frame.splitter);
    frame.view->setObjectName(QStringLiteral("graphGraphicsView"));
    // The view is added before the side bar, which makes it part 0 of the splitter; a caller of
    // setSizes has to list its widths in that order.
    frame.splitter->addWidget(frame.view);

    frame.sidebar = new QWidget(frame.splitter);
    frame.sidebar->setObjectName(QStringLiteral("sidebar"));
    frame.sidebar->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
    frame.sidebar->setFocusPolicy(Qt::NoFocus);
    frame.sidebar_layout = new QGridLayout(frame.sidebar);
    frame.sidebar_layout->setObjectName(QStringLiteral("gridLayout"));
    frame.sidebar_layout->setContentsMargins(0, 0, 0, 0);
    frame.splitter->addWidget(frame.sidebar);
    // The splitter takes rows 1 and 2, so row 0 of the window's grid stays free.
    frame.window_layout->addWidget(frame.splitter, 1, 0, 2, 2);
    return frame;
}

void add_zoom_row(QWidget* sidebar, QGridLayout* layout, int row, QSlider*& slider, QPushButton*& save_button)
{
    slider = new QSlider(sidebar);
    slider->setObjectName(QStringLiteral("zoomSlider"));
    slider->setMinimumSize(QSize(50, 0));
    slider->setMaximumSize(QSize(100, QWIDGETSIZE_MAX));
    slider->setFocusPolicy(Qt::NoFocus);
    slider->setMinimum(1);
    slider->setMaximum(100);
    slider->setValue(50);
    slider->setOrientation(Qt::Horizontal);
    slider->setTickPosition(QSlider::TicksBelow);
    layout->addWidget(slider, row, 0, 1, 1);
    // The slider stops growing at 100 pixels, so this spacer takes the spare width and keeps the
    // button at the right edge.
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), row, 1, 1, 1);
    save_button = new QPushButton(sidebar);
    save_button->setObjectName(QStringLiteral("saveButton"));
    layout->addWidget(save_button, row, 2, 1, 1);
}

// The context has to be the one the form's texts are filed under in the translations; with an
// unknown context translate returns the English text.
void set_zoom_row_texts(char const* context, QSlider* slider, QPushButton* save_button)
{
    slider->setToolTip(QCoreApplication::translate(context, "Sets the zoom factor."));
    save_button->setText(QCoreApplication::translate(context, "Save"));
}

} // namespace Corvane::GUI
