/*
 * Builds the widget tree of the debug window and puts the texts on it. The setup method creates
 * the view and the sidebar inside a horizontal splitter, gives each widget its object name and
 * size policy, and stores the pointers in public members through which the owning window reaches
 * them. It then hands over to the text method, which dereferences those members and so cannot run
 * before them. Connecting slots by name comes last, when the objects and their names exist.
 */
#include "gui/assertion_debug_window_form.h"

#include <QCoreApplication>
#include <QFrame>
#include <QMetaObject>
#include <QPainter>
#include <QSizePolicy>

#include "gui/debug_viewer/behaviour_event_information_widget.h"
#include "gui/debug_viewer/behaviour_information_widget.h"
#include "gui/widgets/node_information_widget.h"
#include "gui/widgets/maps_style_view.h"
#include "gui/widgets/row_form.h"

namespace {

// Gives an information panel its frame and filled background; callers choose just the shadow. The
// vertical policy is Maximum, so a panel does not grow past its size hint and spare height is left
// for the rest of the sidebar.
void style_panel(QFrame* panel, QFrame::Shadow shadow)
{
    Corvane::GUI::RowForm::set_policy(panel, QSizePolicy::Expanding, QSizePolicy::Maximum);
    panel->setAutoFillBackground(true);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(shadow);
}

} // namespace

// Call this once, on a widget that has no layout yet, and before any member is used, because the
// members are uninitialised until then. The widgets and layouts made here belong to their Qt
// parents and go away with the window, so nobody has to delete them through these pointers.
void Ui_AssertionDebugWindow::setupUi(QWidget* AssertionDebugWindow)
{
    // A name that the caller has already set is kept. The translation context in retranslateUi is
    // a fixed string and does not depend on it.
    if (AssertionDebugWindow->objectName().isEmpty())
        AssertionDebugWindow->setObjectName(QString::fromUtf8("AssertionDebugWindow"));
    AssertionDebugWindow->resize(1000, 600);
    Corvane::GUI::RowForm::set_policy(AssertionDebugWindow, QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    AssertionDebugWindow->setMinimumSize(QSize(800, 500));

    // A layout constructed with a widget installs itself on that widget. The zero margins let the
    // splitter reach the window's edges.
    gridLayout_2 = new QGridLayout(AssertionDebugWindow);
    gridLayout_2->setObjectName(QString::fromUtf8("gridLayout_2"));
    gridLayout_2->setContentsMargins(0, 0, 0, 0);
    splitter = new QSplitter(AssertionDebugWindow);
    splitter->setObjectName(QString::fromUtf8("splitter"));
    Corvane::GUI::RowForm::set_policy(splitter, QSizePolicy::Expanding, QSizePolicy::Expanding);
    splitter->setOrientation(Qt::Horizontal);

    swimLaneGraph = new Corvane::GUI::MapsStyleView(splitter);
    swimLaneGraph->setObjectName(QString::fromUtf8("swimLaneGraph"));
    swimLaneGraph->setMinimumSize(QSize(200, 0));
    swimLaneGraph->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The order of the addWidget calls decides the sides: the view goes in first and is on the
    // left, the sidebar follows once it has been filled and is on the right.
    splitter->addWidget(swimLaneGraph);

    sidebar = new QWidget(splitter);
    sidebar->setObjectName(QString::fromUtf8("sidebar"));
    Corvane::GUI::RowForm::set_policy(sidebar, QSizePolicy::Expanding, QSizePolicy::Expanding);
    sidebar->setFocusPolicy(Qt::NoFocus);
    gridLayout = new QGridLayout(sidebar);
    // A spacing of -1 leaves the gaps between cells to the widget style, while the margins below
    // are fixed at zero.
    gridLayout->setSpacing(-1);
    gridLayout->setObjectName(QString::fromUtf8("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);

    counterexampleComboBox = new QComboBox(sidebar);
    counterexampleComboBox->setObjectName(QString::fromUtf8("counterexampleComboBox"));
    Corvane::GUI::RowForm::set_policy(counterexampleComboBox, QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The grid has three columns because of its last row, where a button, a spacer and another
    // button stand side by side. Whatever should fill the sidebar's width therefore spans all
    // three.
    gridLayout->addWidget(counterexampleComboBox, 0, 0, 1, 3);

    selectionHintLabel = new QLabel(sidebar);
    selectionHintLabel->setObjectName(QString::fromUtf8("selectionHintLabel"));
    Corvane::GUI::RowForm::set_policy(selectionHintLabel, QSizePolicy::Expanding, QSizePolicy::Expanding);
    selectionHintLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Two alignments are at work: the one on the label places the text inside it, while the one
    // given to the layout centres the label vertically in its cell and leaves its width to fill
    // the row.
    gridLayout->addWidget(selectionHintLabel, 1, 0, 1, 3, Qt::AlignVCenter);

    selectedBehaviourTitle = new QLabel(sidebar);
    selectedBehaviourTitle->setObjectName(QString::fromUtf8("selectedBehaviourTitle"));
    Corvane::GUI::RowForm::set_policy(selectedBehaviourTitle, QSizePolicy::Expanding, QSizePolicy::Fixed);
    gridLayout->addWidget(selectedBehaviourTitle, 2, 0, 1, 3, Qt::AlignTop);

    behaviourInformation = new Corvane::GUI::BehaviourInformationWidget(sidebar);
    behaviourInformation->setObjectName(QString::fromUtf8("behaviourInformation"));
    // This panel is drawn flat; the event and node panels below are raised.
    style_panel(behaviourInformation, QFrame::Plain);
    gridLayout->addWidget(behaviourInformation, 3, 0, 1, 3, Qt::AlignTop);

    selectedEvent = new QLabel(sidebar);
    selectedEvent->setObjectName(QString::fromUtf8("selectedEvent"));
    Corvane::GUI::RowForm::set_policy(selectedEvent, QSizePolicy::Expanding, QSizePolicy::Fixed);
    gridLayout->addWidget(selectedEvent, 4, 0, 1, 3, Qt::AlignTop);

    eventInformation = new Corvane::GUI::BehaviourEventInformationWidget(sidebar);
    eventInformation->setObjectName(QString::fromUtf8("eventInformation"));
    style_panel(eventInformation, QFrame::Raised);
    gridLayout->addWidget(eventInformation, 5, 0, 1, 3, Qt::AlignTop);

    selectedNode = new QLabel(sidebar);
    selectedNode->setObjectName(QString::fromUtf8("selectedNode"));
    Corvane::GUI::RowForm::set_policy(selectedNode, QSizePolicy::Preferred, QSizePolicy::Fixed);
    gridLayout->addWidget(selectedNode, 6, 0, 1, 3, Qt::AlignTop);

    nodeInformation = new Corvane::GUI::NodeInformationWidget(sidebar);
    nodeInformation->setObjectName(QString::fromUtf8("nodeInformation"));
    style_panel(nodeInformation, QFrame::Raised);
    gridLayout->addWidget(nodeInformation, 7, 0, 1, 3, Qt::AlignTop);

    // With a size hint of zero and an expanding height, the spacer soaks up spare height between
    // the panels and the controls, which keeps the controls at the bottom. A spacer is not a
    // QObject, so it has no parent; the grid owns it once it is added.
    verticalSpacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    gridLayout->addItem(verticalSpacer, 8, 0, 1, 3);
    gridLayout->setRowStretch(9, 1);

    zoomSlider = new QSlider(sidebar);
    zoomSlider->setObjectName(QString::fromUtf8("zoomSlider"));
    Corvane::GUI::RowForm::set_policy(zoomSlider, QSizePolicy::Expanding, QSizePolicy::Fixed);
    zoomSlider->setFocusPolicy(Qt::NoFocus);
    // The range is set before the value because a slider clamps its value to the range in force.
    // It ends up at 50 in a range of 1 to 100, and zero cannot be reached.
    zoomSlider->setMinimum(1);
    zoomSlider->setMaximum(100);
    zoomSlider->setValue(50);
    zoomSlider->setOrientation(Qt::Horizontal);
    zoomSlider->setTickPosition(QSlider::TicksBelow);
    gridLayout->addWidget(zoomSlider, 10, 0, 1, 3);

    eventTypeGroupBox = new QGroupBox(sidebar);
    eventTypeGroupBox->setObjectName(QString::fromUtf8("eventTypeGroupBox"));
    Corvane::GUI::RowForm::set_policy(eventTypeGroupBox, QSizePolicy::Expanding, QSizePolicy::Fixed);
    eventTypeGroupBox->setFlat(false);
    eventSetModeLayout = new QHBoxLayout(eventTypeGroupBox);
    eventSetModeLayout->setSpacing(0);
    eventSetModeLayout->setObjectName(QString::fromUtf8("eventSetModeLayout"));
    eventSetModeLayout->setContentsMargins(0, 0, 0, 0);
    acceptancesRadioButton = new QRadioButton(eventTypeGroupBox);
    // The button group is not a widget and takes no part in the layout. It is exclusive by
    // default, so checking one radio button unchecks the other.
    eventSetButtonGroup = new QButtonGroup(AssertionDebugWindow);
    eventSetButtonGroup->setObjectName(QString::fromUtf8("eventSetButtonGroup"));
    eventSetButtonGroup->addButton(acceptancesRadioButton);
    acceptancesRadioButton->setObjectName(QString::fromUtf8("acceptancesRadioButton"));
    // The starting choice of the pair. It is made before slots are connected by name at the end,
    // so such a slot is not told of it, and the owner has to start out in the same mode.
    acceptancesRadioButton->setChecked(true);
    eventSetModeLayout->addWidget(acceptancesRadioButton);
    refusalsRadioButton = new QRadioButton(eventTypeGroupBox);
    eventSetButtonGroup->addButton(refusalsRadioButton);
    refusalsRadioButton->setObjectName(QString::fromUtf8("refusalsRadioButton"));
    eventSetModeLayout->addWidget(refusalsRadioButton);
    gridLayout->addWidget(eventTypeGroupBox, 12, 0, 1, 3);

    hideInactiveCheckBox = new QCheckBox(sidebar);
    hideInactiveCheckBox->setObjectName(QString::fromUtf8("hideInactiveCheckBox"));
    Corvane::GUI::RowForm::set_policy(hideInactiveCheckBox, QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    hideInactiveCheckBox->setFocusPolicy(Qt::NoFocus);
    hideInactiveCheckBox->setChecked(false);
    gridLayout->addWidget(hideInactiveCheckBox, 13, 0, 1, 3);

    viewTausCheckBox = new QCheckBox(sidebar);
    viewTausCheckBox->setObjectName(QString::fromUtf8("viewTausCheckBox"));
    Corvane::GUI::RowForm::set_policy(viewTausCheckBox, QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    // This box starts checked and the one above unchecked. As with the radio buttons, slots
    // connected by name do not hear of these initial states.
    viewTausCheckBox->setChecked(true);
    gridLayout->addWidget(viewTausCheckBox, 14, 0, 1, 3);

    expandAllButton = new QPushButton(sidebar);
    expandAllButton->setObjectName(QString::fromUtf8("expandAllButton"));
    Corvane::GUI::RowForm::set_policy(expandAllButton, QSizePolicy::Fixed, QSizePolicy::Fixed);
    expandAllButton->setFocusPolicy(Qt::NoFocus);
    gridLayout->addWidget(expandAllButton, 17, 0, 1, 1);
    // Both buttons have a fixed size, so the expanding spacer in the middle column takes the
    // remaining width and pushes them to opposite edges.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout->addItem(horizontalSpacer, 17, 1, 1, 1);
    contractAllButton = new QPushButton(sidebar);
    contractAllButton->setObjectName(QString::fromUtf8("contractAllButton"));
    Corvane::GUI::RowForm::set_policy(contractAllButton, QSizePolicy::Fixed, QSizePolicy::Fixed);
    contractAllButton->setFocusPolicy(Qt::NoFocus);
    gridLayout->addWidget(contractAllButton, 17, 2, 1, 1);

    splitter->addWidget(sidebar);
    gridLayout_2->addWidget(splitter, 0, 0, 1, 1);

    // Has to follow the creation of the widgets, since it sets texts through the member pointers.
    retranslateUi(AssertionDebugWindow);
    // Links slots of the window named on_<object name>_<signal> to the children with those object
    // names. Renaming an object therefore breaks such a link without a compile error.
    QMetaObject::connectSlotsByName(AssertionDebugWindow);
}

// Can be called again after a change of language: it replaces texts and tool tips but leaves check
// states, the slider's value and the entries of the combo box as they are.
void Ui_AssertionDebugWindow::retranslateUi(QWidget* AssertionDebugWindow)
{
    // The first argument is the context under which translations are looked up, and the English
    // text is the key. Changing either loses the existing translation, and the source text is then
    // shown.
    auto tr = [](char const* text) { return QCoreApplication::translate("AssertionDebugWindow", text, nullptr); };
    // A general title that the owner can replace after setup. Calling this method again would put
    // it back over the owner's title.
    AssertionDebugWindow->setWindowTitle(tr("Dialog"));
    contractAllButton->setToolTip(tr("Contracts all component behaviours."));
    contractAllButton->setText(tr("Contract All"));
    eventTypeGroupBox->setTitle(tr("Event Set Mode"));
    acceptancesRadioButton->setToolTip(tr("If selected, any event sets will be minimal acceptances."));
    acceptancesRadioButton->setText(tr("Acceptances"));
    refusalsRadioButton->setToolTip(
        tr("If selected, any event set displayed will be maximal refusals (where the set of events that can be "
           "refused is the set of events that can be performed by this machine)."));
    refusalsRadioButton->setText(tr("Refusals"));
    selectedEvent->setText(tr("Selected Event"));
    selectedBehaviourTitle->setText(tr("Selected Behaviour"));
    selectedNode->setText(tr("Selected Node"));
    hideInactiveCheckBox->setText(tr("Hide Inactive Components"));
    viewTausCheckBox->setText(tr("View Taus"));
    expandAllButton->setToolTip(tr("Expands all component behaviours."));
    expandAllButton->setText(tr("Expand All"));
    zoomSlider->setToolTip(tr("Sets the zoom factor."));
    // The line breaks are part of the text because word wrap is not switched on for this label.
    // They are also part of the translation key.
    selectionHintLabel->setText(
        tr("Single click an event or a node to view\nextra information in this column.\n\nDouble click on a row to "
           "divide it."));
}
