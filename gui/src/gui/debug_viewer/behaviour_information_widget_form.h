/*
 * Builds the behaviour panel on a two-column grid: the machine's name beside a stack of four
 * buttons, then three titled boxes across the full width, with a spacer at the bottom. setupUi
 * creates the widgets, places them and finishes by calling retranslateUi, which needs all of them
 * to exist. Rows are given by number, so inserting one means renumbering those after it, including
 * the row that carries the stretch factor. The form sets fixed captions; names, trace rows and
 * result texts are filled in later by the widget that inherits it.
 */
#pragma once

// The form of the behaviour information panel: the machine's name with the Probe, Graph, Structure and
// Communication Graph buttons beside it, then the "Trace to Behaviour", "Behaviour" and "Operator" boxes.

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QListView>
#include <QMetaObject>
#include <QPushButton>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "gui/debug_viewer/extended_list_widget.h"
#include "gui/widgets/scrolling_label.h"

// The pointers hold nothing usable before setupUi. Afterwards Qt's parent and layout ownership
// frees what they point to, so they must not be deleted separately.
class Ui_BehaviourInformationWidget {
public:
    QGridLayout* gridLayout;
    Corvane::GUI::ScrollingLabel* machineName;
    QPushButton* launchProbeButton;
    QPushButton* viewGraphButton;
    QPushButton* viewMachineStructureButton;
    QPushButton* viewCommunicationGraphButton;
    QGroupBox* traceGroupBox;
    QVBoxLayout* verticalLayout_2;
    Corvane::GUI::ExtendedListWidget* traceListWidget;
    QGroupBox* behaviourGroupBox;
    QVBoxLayout* verticalLayout;
    Corvane::GUI::ScrollingLabel* behaviourWidgetContainer;
    QGroupBox* operatorGroupBox;
    QVBoxLayout* verticalLayout2;
    Corvane::GUI::ScrollingLabel* operatorTextLabel;
    QSpacerItem* verticalSpacer;

    void setupUi(QFrame* BehaviourInformationWidget)
    {
        // The frame keeps a name it was given earlier.
        if (BehaviourInformationWidget->objectName().isEmpty())
            BehaviourInformationWidget->setObjectName(QString::fromUtf8("BehaviourInformationWidget"));
        BehaviourInformationWidget->resize(200, 302);
        QSizePolicy expanding_preferred(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The height-for-width flag is copied from the frame's current policy, because
        // setSizePolicy replaces the whole policy and a new one has the flag off.
        expanding_preferred.setHeightForWidth(BehaviourInformationWidget->sizePolicy().hasHeightForWidth());
        BehaviourInformationWidget->setSizePolicy(expanding_preferred);
        // The rule is set on the frame and so applies to the titles of all three group boxes
        // inside it.
        BehaviourInformationWidget->setStyleSheet(QString::fromUtf8("QGroupBox::title\n{\n    padding: 5 0px;\n}"));
        gridLayout = new QGridLayout(BehaviourInformationWidget);
        gridLayout->setObjectName(QString::fromUtf8("gridLayout"));
        gridLayout->setVerticalSpacing(5);
        gridLayout->setContentsMargins(5, 5, 5, 5);

        machineName = new Corvane::GUI::ScrollingLabel(BehaviourInformationWidget);
        machineName->setObjectName(QString::fromUtf8("machineName"));
        // The name spans rows 1 to 4 in column 0, next to the four buttons that take one of these
        // rows each in column 1. Hiding a button therefore does not move the name to another cell.
        gridLayout->addWidget(machineName, 1, 0, 4, 1);

        // The fixed policy keeps the first three buttons at their size hint in both directions.
        QSizePolicy fixed(QSizePolicy::Fixed, QSizePolicy::Fixed);
        launchProbeButton = new QPushButton(BehaviourInformationWidget);
        launchProbeButton->setObjectName(QString::fromUtf8("launchProbeButton"));
        launchProbeButton->setSizePolicy(fixed);
        gridLayout->addWidget(launchProbeButton, 1, 1, 1, 1, Qt::AlignRight);
        viewGraphButton = new QPushButton(BehaviourInformationWidget);
        viewGraphButton->setObjectName(QString::fromUtf8("viewGraphButton"));
        viewGraphButton->setSizePolicy(fixed);
        gridLayout->addWidget(viewGraphButton, 2, 1, 1, 1, Qt::AlignRight);
        viewMachineStructureButton = new QPushButton(BehaviourInformationWidget);
        viewMachineStructureButton->setObjectName(QString::fromUtf8("viewMachineStructureButton"));
        viewMachineStructureButton->setSizePolicy(fixed);
        gridLayout->addWidget(viewMachineStructureButton, 3, 1, 1, 1, Qt::AlignRight);
        // This button keeps QPushButton's default policy. The right alignment of its cell still
        // stops it from being stretched across the column.
        viewCommunicationGraphButton = new QPushButton(BehaviourInformationWidget);
        viewCommunicationGraphButton->setObjectName(QString::fromUtf8("viewCommunicationGraphButton"));
        gridLayout->addWidget(viewCommunicationGraphButton, 4, 1, 1, 1, Qt::AlignRight);

        traceGroupBox = new QGroupBox(BehaviourInformationWidget);
        traceGroupBox->setObjectName(QString::fromUtf8("traceGroupBox"));
        QSizePolicy preferred(QSizePolicy::Preferred, QSizePolicy::Preferred);
        traceGroupBox->setSizePolicy(preferred);
        traceGroupBox->setStyleSheet(QString::fromUtf8(""));
        traceGroupBox->setFlat(true);
        traceGroupBox->setCheckable(false);
        verticalLayout_2 = new QVBoxLayout(traceGroupBox);
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setObjectName(QString::fromUtf8("verticalLayout_2"));
        // The list reaches the box's side edges, while the other two boxes below indent their
        // label by 5 pixels on the left.
        verticalLayout_2->setContentsMargins(0, 10, 0, 0);
        traceListWidget = new Corvane::GUI::ExtendedListWidget(traceGroupBox);
        traceListWidget->setObjectName(QString::fromUtf8("traceListWidget"));
        traceListWidget->setSizePolicy(preferred);
        traceListWidget->setFrameShape(QFrame::NoFrame);
        traceListWidget->setFrameShadow(QFrame::Plain);
        // Rows are for reading: editing is turned off, and so is the drop indicator below.
        traceListWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
        traceListWidget->setProperty("showDropIndicator", QVariant(false));
        // Contiguous selection lets the user mark an unbroken run of events but not scattered
        // ones.
        traceListWidget->setSelectionMode(QAbstractItemView::ContiguousSelection);
        // Adjust lays the items out again whenever the view is resized; the default mode would do
        // so just once.
        traceListWidget->setResizeMode(QListView::Adjust);
        traceListWidget->setSelectionRectVisible(false);
        verticalLayout_2->addWidget(traceListWidget);
        // The box takes one row and both columns, and is kept at the top of its cell rather than
        // stretched.
        gridLayout->addWidget(traceGroupBox, 5, 0, 1, 2, Qt::AlignTop);

        behaviourGroupBox = new QGroupBox(BehaviourInformationWidget);
        behaviourGroupBox->setObjectName(QString::fromUtf8("behaviourGroupBox"));
        behaviourGroupBox->setFlat(true);
        verticalLayout = new QVBoxLayout(behaviourGroupBox);
        verticalLayout->setSpacing(5);
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        verticalLayout->setContentsMargins(5, 10, 0, 0);
        behaviourWidgetContainer = new Corvane::GUI::ScrollingLabel(behaviourGroupBox);
        behaviourWidgetContainer->setObjectName(QString::fromUtf8("behaviourWidgetContainer"));
        // The top alignment keeps the label at its own height when the box is taller.
        verticalLayout->addWidget(behaviourWidgetContainer, 0, Qt::AlignTop);
        gridLayout->addWidget(behaviourGroupBox, 6, 0, 1, 2, Qt::AlignTop);

        operatorGroupBox = new QGroupBox(BehaviourInformationWidget);
        operatorGroupBox->setObjectName(QString::fromUtf8("operatorGroupBox"));
        operatorGroupBox->setFlat(true);
        verticalLayout2 = new QVBoxLayout(operatorGroupBox);
        verticalLayout2->setSpacing(5);
        verticalLayout2->setObjectName(QString::fromUtf8("verticalLayout2"));
        verticalLayout2->setContentsMargins(5, 10, 0, 0);
        operatorTextLabel = new Corvane::GUI::ScrollingLabel(operatorGroupBox);
        operatorTextLabel->setObjectName(QString::fromUtf8("operatorTextLabel"));
        verticalLayout2->addWidget(operatorTextLabel, 0, Qt::AlignTop);
        gridLayout->addWidget(operatorGroupBox, 7, 0, 1, 2, Qt::AlignTop);

        // The spacer expands vertically from zero size. The grid owns it once it is added.
        verticalSpacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
        gridLayout->addItem(verticalSpacer, 8, 0, 1, 1);
        // No other row is given a stretch factor, so spare height is offered first to row 6, the
        // Behaviour box's row. The box stays at the top of that row because of its alignment.
        gridLayout->setRowStretch(6, 1);

        retranslateUi(BehaviourInformationWidget);
        // This matches slots named on_<object>_<signal>. The show_ slots don't follow that
        // pattern, which is why the widget's constructor connects them itself.
        QMetaObject::connectSlotsByName(BehaviourInformationWidget);
    }

    // Running this again resets the Behaviour box to its plain title, even where set_behaviour has
    // changed it to "Accepts" for the behaviour on show.
    void retranslateUi(QFrame* BehaviourInformationWidget)
    {
        BehaviourInformationWidget->setWindowTitle(
            QCoreApplication::translate("BehaviourInformationWidget", "Form", nullptr));
        launchProbeButton->setText(QCoreApplication::translate("BehaviourInformationWidget", "Probe", nullptr));
        viewGraphButton->setText(QCoreApplication::translate("BehaviourInformationWidget", "Graph", nullptr));
        viewMachineStructureButton->setText(
            QCoreApplication::translate("BehaviourInformationWidget", "Structure", nullptr));
        viewCommunicationGraphButton->setText(
            QCoreApplication::translate("BehaviourInformationWidget", "Communication Graph", nullptr));
        traceGroupBox->setTitle(
            QCoreApplication::translate("BehaviourInformationWidget", "Trace to Behaviour", nullptr));
        behaviourGroupBox->setTitle(QCoreApplication::translate("BehaviourInformationWidget", "Behaviour", nullptr));
        operatorGroupBox->setTitle(QCoreApplication::translate("BehaviourInformationWidget", "Operator", nullptr));
    }
};

namespace Ui {
// An empty subclass that puts the form in the Ui namespace, apart from the widget class of the
// same name.
class BehaviourInformationWidget : public Ui_BehaviourInformationWidget {};
} // namespace Ui
