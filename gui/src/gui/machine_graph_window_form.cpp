#include "gui/machine_graph_window_form.h"

#include <QCoreApplication>
#include <QSizePolicy>
#include <QSpacerItem>

#include "gui/widgets/maps_style_view.h"
#include "gui/widgets/node_information_widget.h"

void Ui_MachineGraphWindow::setupUi(QWidget* MachineGraphWindow)
{
    if (MachineGraphWindow->objectName().isEmpty())
        MachineGraphWindow->setObjectName(QStringLiteral("MachineGraphWindow"));
    MachineGraphWindow->resize(800, 500);
    MachineGraphWindow->setMinimumSize(QSize(800, 500));

    gridLayout_2 = new QGridLayout(MachineGraphWindow);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setContentsMargins(5, 5, 5, 5);

    splitter = new QSplitter(MachineGraphWindow);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
    splitter->setOrientation(Qt::Horizontal);

    graphGraphicsView = new Corvane::GUI::MapsStyleView(splitter);
    graphGraphicsView->setObjectName(QStringLiteral("graphGraphicsView"));
    splitter->addWidget(graphGraphicsView);

    sidebar = new QWidget(splitter);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
    sidebar->setFocusPolicy(Qt::NoFocus);
    gridLayout = new QGridLayout(sidebar);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(-1);
    gridLayout->setContentsMargins(0, 0, 0, 0);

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
    verticalLayout4->addWidget(nodeInformation, 0, Qt::AlignTop);
    gridLayout->addWidget(informationContainer, 1, 0, 1, 3);
    gridLayout->setRowStretch(5, 1);
    gridLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 6, 0, 1, 3);

    zoomSlider = new QSlider(sidebar);
    zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    zoomSlider->setMinimumSize(QSize(50, 0));
    zoomSlider->setMaximumSize(QSize(100, QWIDGETSIZE_MAX));
    zoomSlider->setFocusPolicy(Qt::NoFocus);
    zoomSlider->setMinimum(1);
    zoomSlider->setMaximum(100);
    zoomSlider->setValue(50);
    zoomSlider->setOrientation(Qt::Horizontal);
    zoomSlider->setTickPosition(QSlider::TicksBelow);
    gridLayout->addWidget(zoomSlider, 8, 0, 1, 1);
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 8, 1, 1, 1);
    saveButton = new QPushButton(sidebar);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    gridLayout->addWidget(saveButton, 8, 2, 1, 1);

    splitter->addWidget(sidebar);
    gridLayout_2->addWidget(splitter, 1, 0, 2, 2);

    retranslateUi(MachineGraphWindow);
    QMetaObject::connectSlotsByName(MachineGraphWindow);
}

void Ui_MachineGraphWindow::retranslateUi(QWidget* MachineGraphWindow)
{
    auto const tr = [](char const* text) { return QCoreApplication::translate("MachineGraphWindow", text); };
    MachineGraphWindow->setWindowTitle(tr("Dialog"));
    zoomSlider->setToolTip(tr("Sets the zoom factor."));
    saveButton->setText(tr("Save"));
}
