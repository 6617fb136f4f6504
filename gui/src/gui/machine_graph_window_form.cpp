/*
 * Assembles the form of the machine graph window inside the widget it is given. setupUi takes the
 * splitter, view and side bar from the shared frame, puts the information panel into the side
 * bar's grid with the zoom row below it, and calls retranslateUi last, since that writes to the
 * slider and button just made. The member pointers have no value until setupUi has run.
 */
#include "gui/machine_graph_window_form.h"

#include <QCoreApplication>
#include <QSizePolicy>
#include <QSpacerItem>

#include "gui/graph_window_form_parts.h"
#include "gui/widgets/node_information_widget.h"

void Ui_MachineGraphWindow::setupUi(QWidget* MachineGraphWindow)
{
    // A name the caller has already set is kept.
    if (MachineGraphWindow->objectName().isEmpty())
        MachineGraphWindow->setObjectName(QStringLiteral("MachineGraphWindow"));
    MachineGraphWindow->resize(800, 500);
    MachineGraphWindow->setMinimumSize(QSize(800, 500));

    Corvane::GUI::GraphWindowFrame const frame = Corvane::GUI::make_graph_window_frame(MachineGraphWindow);
    gridLayout_2 = frame.window_layout;
    splitter = frame.splitter;
    graphGraphicsView = frame.view;
    sidebar = frame.sidebar;
    gridLayout = frame.sidebar_layout;

    informationContainer = new QFrame(sidebar);
    informationContainer->setObjectName(QStringLiteral("informationContainer"));
    informationContainer->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    informationContainer->setFocusPolicy(Qt::NoFocus);
    informationContainer->setAutoFillBackground(true);
    informationContainer->setFrameShape(QFrame::NoFrame);
    informationContainer->setFrameShadow(QFrame::Plain);
    verticalLayout4 = new QVBoxLayout(informationContainer);
    verticalLayout4->setObjectName(QStringLiteral("verticalLayout4"));
    verticalLayout4->setSpacing(5);
    verticalLayout4->setContentsMargins(0, 0, 0, 0);
    nodeInformation = new Corvane::GUI::NodeInformationWidget(informationContainer);
    nodeInformation->setObjectName(QStringLiteral("nodeInformation"));
    nodeInformation->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    nodeInformation->setAutoFillBackground(true);
    nodeInformation->setFrameShape(QFrame::StyledPanel);
    nodeInformation->setFrameShadow(QFrame::Raised);
    // Aligned to the top, the widget keeps its own height instead of being stretched to fill the
    // container.
    verticalLayout4->addWidget(nodeInformation, 0, Qt::AlignTop);
    gridLayout->addWidget(informationContainer, 1, 0, 1, 3);
    // Row 5 holds nothing and is the only row with a stretch; with the expanding spacer in row 6
    // it takes the spare height, so the panel stays at the top and the zoom row at the bottom.
    gridLayout->setRowStretch(5, 1);
    gridLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 6, 0, 1, 3);

    Corvane::GUI::add_zoom_row(sidebar, gridLayout, 8, zoomSlider, saveButton);

    retranslateUi(MachineGraphWindow);
    // Qt matches slots named on_object_signal to children by object name, so this has to follow
    // the naming of the widgets.
    QMetaObject::connectSlotsByName(MachineGraphWindow);
}

void Ui_MachineGraphWindow::retranslateUi(QWidget* MachineGraphWindow)
{
    auto const tr = [](char const* text) { return QCoreApplication::translate("MachineGraphWindow", text); };
    // Only a first title: the window's constructor replaces it after setupUi. Calling
    // retranslateUi again later would put this one back.
    MachineGraphWindow->setWindowTitle(tr("Dialog"));
    Corvane::GUI::set_zoom_row_texts("MachineGraphWindow", zoomSlider, saveButton);
}
