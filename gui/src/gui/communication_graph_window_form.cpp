/*
 * Builds the widgets of the communication graph window inside a frame that it shares with other
 * graph windows. The helper make_graph_window_frame supplies the splitter, the view and the side
 * bar; the code here adds the information panel, the check box and the row with the zoom slider
 * and the save button. The pointers end up in members, through which the window class fills and
 * hides the widgets. Texts are set at the end, when the widgets they belong to exist.
 */
#include "gui/communication_graph_window_form.h"

#include <QCoreApplication>
#include <QSizePolicy>
#include <QSpacerItem>

#include "gui/graph_window_form_parts.h"
#include "gui/widgets/scrolling_label.h"

void Ui_CommunicationGraphWindow::setupUi(QWidget* CommunicationGraphWindow)
{
    if (CommunicationGraphWindow->objectName().isEmpty())
        CommunicationGraphWindow->setObjectName(QStringLiteral("CommunicationGraphWindow"));
    CommunicationGraphWindow->resize(800, 500);
    CommunicationGraphWindow->setMinimumSize(QSize(500, 500));
    // A style sheet on the window also applies to its descendants, so this one rule covers the
    // titles of both group boxes below.
    CommunicationGraphWindow->setStyleSheet(QStringLiteral("QGroupBox::title\n{\n    padding: 5 0px;\n}"));

    // Comes before the rest because the widgets below take the side bar as their parent and go
    // into its grid. The frame is a local bundle of pointers, so they are copied into the members.
    Corvane::GUI::GraphWindowFrame const frame = Corvane::GUI::make_graph_window_frame(CommunicationGraphWindow);
    gridLayout_2 = frame.window_layout;
    splitter = frame.splitter;
    graphGraphicsView = frame.view;
    sidebar = frame.sidebar;
    gridLayout = frame.sidebar_layout;

    // Holds the name, the alphabet and the partners in one frame, so that the window can hide them
    // together when no single component is selected.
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
    // The arguments run left, top, right, bottom: the text is indented by 5 and starts 10 below
    // the top of the group's contents.
    verticalLayout3->setContentsMargins(5, 10, 0, 0);
    alphabet = new Corvane::GUI::ScrollingLabel(alphabetGroupBox);
    alphabet->setObjectName(QStringLiteral("alphabet"));
    alphabet->setAlignment(Qt::AlignTop);
    verticalLayout3->addWidget(alphabet);
    // Aligned to the top, the group keeps the height it asks for instead of stretching over its
    // cell.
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
    // This group can be hidden on its own when a component has no partners. A layout gives a
    // hidden widget no space, so no gap remains.
    gridLayout_3->addWidget(communicationPartnersGroupBox, 5, 0, 1, 3, Qt::AlignTop);

    gridLayout->addWidget(informationContainer, 1, 0, 1, 3);
    gridLayout->setRowStretch(5, 1);
    // The grid takes ownership of the spacer, so no member keeps it. Its expanding height pushes
    // the check box and the zoom row down.
    gridLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 6, 0, 1, 3);

    showGlobalEvents = new QCheckBox(sidebar);
    showGlobalEvents->setObjectName(QStringLiteral("showGlobalEvents"));
    // Must agree with the initial value of show_global_events in the window class. The window
    // connects to this box after setup and does not read its first state, so a change here needs
    // the same change there.
    showGlobalEvents->setChecked(false);
    gridLayout->addWidget(showGlobalEvents, 7, 0, 1, 2);

    // Uses row 8, directly below the check box. It has to run before retranslateUi, which passes
    // the slider and the button on to have their texts set.
    Corvane::GUI::add_zoom_row(sidebar, gridLayout, 8, zoomSlider, saveButton);

    retranslateUi(CommunicationGraphWindow);
    QMetaObject::connectSlotsByName(CommunicationGraphWindow);
}

void Ui_CommunicationGraphWindow::retranslateUi(QWidget* CommunicationGraphWindow)
{
    auto const tr = [](char const* text) { return QCoreApplication::translate("CommunicationGraphWindow", text); };
    // The window's constructor replaces this with the name of the machine. Running this method
    // again later would bring the general title back.
    CommunicationGraphWindow->setWindowTitle(tr("Dialog"));
    alphabetGroupBox->setTitle(tr("Alphabet"));
    communicationPartnersGroupBox->setTitle(tr("Communication Partners"));
    // The "almost all" of this tool tip is the 0.8 limit in rule_is_global, so the two should be
    // changed together.
    showGlobalEvents->setToolTip(tr("If unchecked, then edges between processes that synchronise on events that "
                                    "almost all processes synchronise on will be elided."));
    showGlobalEvents->setText(tr("Show Global Events"));
    // The context name is passed along because the helper is shared: it lets the texts of the zoom
    // row be looked up under this window's context.
    Corvane::GUI::set_zoom_row_texts("CommunicationGraphWindow", zoomSlider, saveButton);
}
