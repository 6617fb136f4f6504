#include "gui/communication_graph_window_form.h"

#include <QCoreApplication>
#include <QSizePolicy>
#include <QSpacerItem>

#include "gui/widgets/maps_style_view.h"
#include "gui/widgets/scrolling_label.h"

void Ui_CommunicationGraphWindow::setupUi(QWidget* CommunicationGraphWindow)
{
    if (CommunicationGraphWindow->objectName().isEmpty())
        CommunicationGraphWindow->setObjectName(QStringLiteral("CommunicationGraphWindow"));
    CommunicationGraphWindow->resize(800, 500);
    CommunicationGraphWindow->setMinimumSize(QSize(500, 500));
    CommunicationGraphWindow->setStyleSheet(QStringLiteral("QGroupBox::title\n{\n    padding: 5 0px;\n}"));

    gridLayout_2 = new QGridLayout(CommunicationGraphWindow);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setContentsMargins(5, 5, 5, 5);

    splitter = new QSplitter(CommunicationGraphWindow);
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
    gridLayout->setContentsMargins(0, 0, 0, 0);

    informationContainer = new QFrame(sidebar);
    informationContainer->setObjectName(QStringLiteral("informationContainer"));
    informationContainer->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
    informationContainer->setFocusPolicy(Qt::NoFocus);
    informationContainer->setAutoFillBackground(true);
    informationContainer->setFrameShape(QFrame::StyledPanel);
    informationContainer->setFrameShadow(QFrame::Raised);
    gridLayout_3 = new QGridLayout(informationContainer);
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    gridLayout_3->setContentsMargins(0, 0, 0, 0);

    machineName = new Corvane::GUI::ScrollingLabel(informationContainer);
    machineName->setObjectName(QStringLiteral("machineName"));
    gridLayout_3->addWidget(machineName, 2, 0, 1, 3);

    alphabetGroupBox = new QGroupBox(informationContainer);
    alphabetGroupBox->setObjectName(QStringLiteral("alphabetGroupBox"));
    alphabetGroupBox->setFlat(true);
    verticalLayout3 = new QVBoxLayout(alphabetGroupBox);
    verticalLayout3->setObjectName(QStringLiteral("verticalLayout3"));
    verticalLayout3->setSpacing(5);
    verticalLayout3->setContentsMargins(5, 10, 0, 0);
    alphabet = new Corvane::GUI::ScrollingLabel(alphabetGroupBox);
    alphabet->setObjectName(QStringLiteral("alphabet"));
    alphabet->setAlignment(Qt::AlignTop);
    verticalLayout3->addWidget(alphabet);
    gridLayout_3->addWidget(alphabetGroupBox, 4, 0, 1, 3, Qt::AlignTop);

    communicationPartnersGroupBox = new QGroupBox(informationContainer);
    communicationPartnersGroupBox->setObjectName(QStringLiteral("communicationPartnersGroupBox"));
    communicationPartnersGroupBox->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    communicationPartnersGroupBox->setStyleSheet(QString());
    communicationPartnersGroupBox->setFlat(true);
    verticalLayout4 = new QVBoxLayout(communicationPartnersGroupBox);
    verticalLayout4->setObjectName(QStringLiteral("verticalLayout4"));
    verticalLayout4->setSpacing(5);
    verticalLayout4->setContentsMargins(5, 10, 0, 0);
    communicationPartners = new Corvane::GUI::ScrollingLabel(communicationPartnersGroupBox);
    communicationPartners->setObjectName(QStringLiteral("communicationPartners"));
    communicationPartners->setAlignment(Qt::AlignTop);
    verticalLayout4->addWidget(communicationPartners);
    gridLayout_3->addWidget(communicationPartnersGroupBox, 5, 0, 1, 3, Qt::AlignTop);

    gridLayout->addWidget(informationContainer, 1, 0, 1, 3);
    gridLayout->setRowStretch(5, 1);
    gridLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 6, 0, 1, 3);

    showGlobalEvents = new QCheckBox(sidebar);
    showGlobalEvents->setObjectName(QStringLiteral("showGlobalEvents"));
    showGlobalEvents->setChecked(false);
    gridLayout->addWidget(showGlobalEvents, 7, 0, 1, 2);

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

    retranslateUi(CommunicationGraphWindow);
    QMetaObject::connectSlotsByName(CommunicationGraphWindow);
}

void Ui_CommunicationGraphWindow::retranslateUi(QWidget* CommunicationGraphWindow)
{
    auto const tr = [](char const* text) { return QCoreApplication::translate("CommunicationGraphWindow", text); };
    CommunicationGraphWindow->setWindowTitle(tr("Dialog"));
    alphabetGroupBox->setTitle(tr("Alphabet"));
    communicationPartnersGroupBox->setTitle(tr("Communication Partners"));
    showGlobalEvents->setToolTip(tr("If unchecked, then edges between processes that synchronise on events that "
                                    "almost all processes synchronise on will be elided."));
    showGlobalEvents->setText(tr("Show Global Events"));
    zoomSlider->setToolTip(tr("Sets the zoom factor."));
    saveButton->setText(tr("Save"));
}
