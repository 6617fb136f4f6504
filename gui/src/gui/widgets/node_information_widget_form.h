/*
 * Builds the panel's child widgets and lays them out on a grid, leaving all behaviour to the class
 * that inherits the form. setupUi creates each child, keeps its pointer in a public member and
 * places it, then calls retranslateUi to fill in the fixed captions. The pointers hold no usable
 * value until setupUi has run, so nothing may touch them before that. The frame owns the children
 * through Qt's parent links, so the form deletes nothing itself.
 */
#pragma once

// The form of the node information panel: the node's name with the Graph, Inspect and Probe buttons beside
// it, then the "Available Events", "Minimal Acceptances" and "Divergences" boxes.

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QMetaObject>
#include <QPushButton>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "gui/widgets/scrolling_label.h"

class Ui_NodeInformationWidget {
public:
    QGridLayout* gridLayout;
    Corvane::GUI::ScrollingLabel* nodeNameLabel;
    QPushButton* viewGraphButton;
    QPushButton* inspectNodeButton;
    QPushButton* launchProbeButton;
    QGroupBox* initialsGroupBox;
    // The layout names do not follow the order on screen: verticalLayout_2 belongs to the events
    // box, verticalLayout to the acceptances box and verticalLayout_3 to the divergences box.
    QVBoxLayout* verticalLayout_2;
    Corvane::GUI::ScrollingLabel* initialsNodeLabel;
    QGroupBox* minAcceptancesGroupBox;
    QVBoxLayout* verticalLayout;
    Corvane::GUI::ScrollingLabel* minAccsNodeLabel;
    QGroupBox* divergencesGroupBox;
    QVBoxLayout* verticalLayout_3;
    Corvane::GUI::ScrollingLabel* divergentNodeLabel;
    QSpacerItem* verticalSpacer;

    // Call it once per frame: a second call would create another set of children, and Qt refuses a
    // second layout on a widget that already has one.
    void setupUi(QFrame* NodeInformationWidget)
    {
        // A name the caller has already given the frame is kept.
        if (NodeInformationWidget->objectName().isEmpty())
            NodeInformationWidget->setObjectName(QString::fromUtf8("NodeInformationWidget"));
        NodeInformationWidget->resize(271, 339);
        QSizePolicy expanding_preferred(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Setting a new size policy would drop the old one's height-for-width flag, so the frame's
        // current flag is copied over first. The same policy object later serves the acceptances
        // and divergences boxes and their labels.
        expanding_preferred.setHeightForWidth(NodeInformationWidget->sizePolicy().hasHeightForWidth());
        NodeInformationWidget->setSizePolicy(expanding_preferred);
        NodeInformationWidget->setStyleSheet(QString::fromUtf8("QGroupBox::title\n{\n    padding: 5 0px;\n}"));
        gridLayout = new QGridLayout(NodeInformationWidget);
        gridLayout->setObjectName(QString::fromUtf8("gridLayout"));
        gridLayout->setVerticalSpacing(5);
        gridLayout->setContentsMargins(5, 5, 5, 5);

        nodeNameLabel = new Corvane::GUI::ScrollingLabel(NodeInformationWidget);
        nodeNameLabel->setObjectName(QString::fromUtf8("nodeNameLabel"));
        // Starts at row 0, column 1 and is three rows high, so the name stands beside the three
        // buttons stacked in column 2.
        gridLayout->addWidget(nodeNameLabel, 0, 1, 3, 1, Qt::AlignTop);

        QSizePolicy fixed(QSizePolicy::Fixed, QSizePolicy::Fixed);
        viewGraphButton = new QPushButton(NodeInformationWidget);
        viewGraphButton->setObjectName(QString::fromUtf8("viewGraphButton"));
        // The flag is read from the first button and shared by the other two, which are plain push
        // buttons as well.
        fixed.setHeightForWidth(viewGraphButton->sizePolicy().hasHeightForWidth());
        viewGraphButton->setSizePolicy(fixed);
        gridLayout->addWidget(viewGraphButton, 0, 2, 1, 1);
        inspectNodeButton = new QPushButton(NodeInformationWidget);
        inspectNodeButton->setObjectName(QString::fromUtf8("inspectNodeButton"));
        inspectNodeButton->setSizePolicy(fixed);
        gridLayout->addWidget(inspectNodeButton, 1, 2, 1, 1);
        launchProbeButton = new QPushButton(NodeInformationWidget);
        launchProbeButton->setObjectName(QString::fromUtf8("launchProbeButton"));
        launchProbeButton->setSizePolicy(fixed);
        gridLayout->addWidget(launchProbeButton, 2, 2, 1, 1);

        initialsGroupBox = new QGroupBox(NodeInformationWidget);
        initialsGroupBox->setObjectName(QString::fromUtf8("initialsGroupBox"));
        QSizePolicy preferred(QSizePolicy::Preferred, QSizePolicy::Preferred);
        preferred.setHeightForWidth(initialsGroupBox->sizePolicy().hasHeightForWidth());
        initialsGroupBox->setSizePolicy(preferred);
        initialsGroupBox->setStyleSheet(QString::fromUtf8(""));
        initialsGroupBox->setFlat(true);
        initialsGroupBox->setCheckable(false);
        verticalLayout_2 = new QVBoxLayout(initialsGroupBox);
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setObjectName(QString::fromUtf8("verticalLayout_2"));
        // The order is left, top, right, bottom: the label is indented by 5 pixels and kept 10
        // pixels below the top of the box's contents.
        verticalLayout_2->setContentsMargins(5, 10, 0, 0);
        initialsNodeLabel = new Corvane::GUI::ScrollingLabel(initialsGroupBox);
        initialsNodeLabel->setObjectName(QString::fromUtf8("initialsNodeLabel"));
        verticalLayout_2->addWidget(initialsNodeLabel, 0, Qt::AlignTop);
        // Two columns wide, so the box also reaches under the button column; the next two boxes do
        // the same.
        gridLayout->addWidget(initialsGroupBox, 4, 1, 1, 2, Qt::AlignTop);

        minAcceptancesGroupBox = new QGroupBox(NodeInformationWidget);
        minAcceptancesGroupBox->setObjectName(QString::fromUtf8("minAcceptancesGroupBox"));
        minAcceptancesGroupBox->setSizePolicy(expanding_preferred);
        minAcceptancesGroupBox->setFlat(true);
        verticalLayout = new QVBoxLayout(minAcceptancesGroupBox);
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        verticalLayout->setContentsMargins(5, 10, 0, 0);
        minAccsNodeLabel = new Corvane::GUI::ScrollingLabel(minAcceptancesGroupBox);
        minAccsNodeLabel->setObjectName(QString::fromUtf8("minAccsNodeLabel"));
        minAccsNodeLabel->setSizePolicy(expanding_preferred);
        verticalLayout->addWidget(minAccsNodeLabel, 0, Qt::AlignTop);
        gridLayout->addWidget(minAcceptancesGroupBox, 5, 1, 1, 2, Qt::AlignTop);

        divergencesGroupBox = new QGroupBox(NodeInformationWidget);
        divergencesGroupBox->setObjectName(QString::fromUtf8("divergencesGroupBox"));
        divergencesGroupBox->setSizePolicy(expanding_preferred);
        divergencesGroupBox->setFlat(true);
        verticalLayout_3 = new QVBoxLayout(divergencesGroupBox);
        verticalLayout_3->setObjectName(QString::fromUtf8("verticalLayout_3"));
        verticalLayout_3->setContentsMargins(5, 10, 0, 0);
        divergentNodeLabel = new Corvane::GUI::ScrollingLabel(divergencesGroupBox);
        divergentNodeLabel->setObjectName(QString::fromUtf8("divergentNodeLabel"));
        divergentNodeLabel->setSizePolicy(expanding_preferred);
        verticalLayout_3->addWidget(divergentNodeLabel, 0, Qt::AlignTop);
        gridLayout->addWidget(divergencesGroupBox, 6, 1, 1, 2, Qt::AlignTop);

        // Row 7 is the only row with a stretch factor, so spare height goes to it and the boxes
        // stay packed at the top instead of drifting apart. A further box has to go above this
        // row, or the spacer and its stretch have to move down.
        verticalSpacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
        gridLayout->addItem(verticalSpacer, 7, 1, 1, 2);
        gridLayout->setRowStretch(7, 1);

        // Has to follow the creation of the children, because it dereferences the buttons and
        // boxes.
        retranslateUi(NodeInformationWidget);
        // Connects slots whose names are made of on_, an object name and a signal name, so the
        // object names must be set by now. Slots named otherwise, such as show_graph, need a
        // connect call of their own.
        QMetaObject::connectSlotsByName(NodeInformationWidget);
    }

    // Sets captions only and leaves the four scrolling labels alone, so it can run again after a
    // language change without losing the node on show. Translations are looked up by the context
    // and the English text together; changing either one loses the existing translation.
    void retranslateUi(QFrame* NodeInformationWidget)
    {
        NodeInformationWidget->setWindowTitle(QCoreApplication::translate("NodeInformationWidget", "Form", nullptr));
        viewGraphButton->setText(QCoreApplication::translate("NodeInformationWidget", "Graph", nullptr));
        inspectNodeButton->setText(QCoreApplication::translate("NodeInformationWidget", "Inspect", nullptr));
        launchProbeButton->setText(QCoreApplication::translate("NodeInformationWidget", "Probe", nullptr));
        initialsGroupBox->setTitle(QCoreApplication::translate("NodeInformationWidget", "Available Events", nullptr));
        minAcceptancesGroupBox->setTitle(
            QCoreApplication::translate("NodeInformationWidget", "Minimal Acceptances", nullptr));
        divergencesGroupBox->setTitle(QCoreApplication::translate("NodeInformationWidget", "Divergences", nullptr));
    }
};

namespace Ui {
// Puts the form's name in Ui, so that the panel class of the same name in Corvane::GUI can inherit
// it without a clash.
class NodeInformationWidget : public Ui_NodeInformationWidget {};
} // namespace Ui
