/*
 * Builds a narrow vertical panel: a name label on top, two flat titled boxes holding one label
 * each, and a spacer below them. setupUi is meant to run once on a frame without a layout; it
 * creates the widgets, then calls retranslateUi for the visible text. retranslateUi uses the
 * pointers setupUi fills, so it can be repeated afterwards but not called first.
 */
#pragma once

// The form of the behaviour event panel: the event's name, then the "Tau Type" and "Leaf Events" boxes.

#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QMetaObject>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "gui/widgets/scrolling_label.h"

// The pointers are unset until setupUi has run. Nothing is deleted here: the widgets belong to
// their Qt parents and the spacer to its layout.
class Ui_BehaviourEventInformationWidget {
public:
    QVBoxLayout* verticalLayout_2;
    Corvane::GUI::ScrollingLabel* eventName;
    QGroupBox* tauRevealGroupBox;
    QVBoxLayout* verticalLayout;
    Corvane::GUI::ScrollingLabel* tauRevealLabel;
    QGroupBox* leafEventsGroupBox;
    QVBoxLayout* verticalLayout_3;
    Corvane::GUI::ScrollingLabel* leafEventsLabel;
    QSpacerItem* verticalSpacer;

    void setupUi(QFrame* BehaviourEventInformationWidget)
    {
        // A name the caller has already given the frame is kept.
        if (BehaviourEventInformationWidget->objectName().isEmpty())
            BehaviourEventInformationWidget->setObjectName(QString::fromUtf8("BehaviourEventInformationWidget"));
        BehaviourEventInformationWidget->resize(200, 246);
        QSizePolicy expanding_preferred(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // A new QSizePolicy starts without the height-for-width flag, so the frame's own flag is
        // carried over before the policy is replaced. The labels and boxes below receive the same
        // policy object.
        expanding_preferred.setHeightForWidth(BehaviourEventInformationWidget->sizePolicy().hasHeightForWidth());
        BehaviourEventInformationWidget->setSizePolicy(expanding_preferred);
        // A style sheet set on the frame also reaches its descendants, so this one rule styles the
        // titles of both boxes.
        BehaviourEventInformationWidget->setStyleSheet(
            QString::fromUtf8("QGroupBox::title\n{\n    padding: 5 0px;\n}"));
        verticalLayout_2 = new QVBoxLayout(BehaviourEventInformationWidget);
        verticalLayout_2->setSpacing(5);
        verticalLayout_2->setObjectName(QString::fromUtf8("verticalLayout_2"));
        verticalLayout_2->setContentsMargins(5, 5, 5, 5);

        eventName = new Corvane::GUI::ScrollingLabel(BehaviourEventInformationWidget);
        eventName->setObjectName(QString::fromUtf8("eventName"));
        eventName->setSizePolicy(expanding_preferred);
        verticalLayout_2->addWidget(eventName);

        tauRevealGroupBox = new QGroupBox(BehaviourEventInformationWidget);
        tauRevealGroupBox->setObjectName(QString::fromUtf8("tauRevealGroupBox"));
        tauRevealGroupBox->setSizePolicy(expanding_preferred);
        tauRevealGroupBox->setFlat(true);
        // Passing the box to the constructor installs the layout on it, so no setLayout call is
        // needed.
        verticalLayout = new QVBoxLayout(tauRevealGroupBox);
        verticalLayout->setSpacing(5);
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        verticalLayout->setContentsMargins(0, 10, 0, 0);
        tauRevealLabel = new Corvane::GUI::ScrollingLabel(tauRevealGroupBox);
        tauRevealLabel->setObjectName(QString::fromUtf8("tauRevealLabel"));
        tauRevealLabel->setSizePolicy(expanding_preferred);
        // With the top alignment the label keeps its own height instead of being stretched to fill
        // the box.
        verticalLayout->addWidget(tauRevealLabel, 0, Qt::AlignTop);
        verticalLayout_2->addWidget(tauRevealGroupBox);

        leafEventsGroupBox = new QGroupBox(BehaviourEventInformationWidget);
        leafEventsGroupBox->setObjectName(QString::fromUtf8("leafEventsGroupBox"));
        leafEventsGroupBox->setSizePolicy(expanding_preferred);
        leafEventsGroupBox->setStyleSheet(QString::fromUtf8(""));
        leafEventsGroupBox->setFlat(true);
        leafEventsGroupBox->setCheckable(false);
        verticalLayout_3 = new QVBoxLayout(leafEventsGroupBox);
        verticalLayout_3->setSpacing(0);
        verticalLayout_3->setObjectName(QString::fromUtf8("verticalLayout_3"));
        verticalLayout_3->setContentsMargins(0, 10, 0, 0);
        leafEventsLabel = new Corvane::GUI::ScrollingLabel(leafEventsGroupBox);
        leafEventsLabel->setObjectName(QString::fromUtf8("leafEventsLabel"));
        leafEventsLabel->setSizePolicy(expanding_preferred);
        verticalLayout_3->addWidget(leafEventsLabel, 0, Qt::AlignTop);
        verticalLayout_2->addWidget(leafEventsGroupBox);

        // The spacer has no size of its own but expands vertically, taking up spare height so that
        // the visible parts stay at the top even when boxes are hidden. addItem hands it to the
        // layout.
        verticalSpacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout_2->addItem(verticalSpacer);

        // Both boxes must exist by now, since their titles are set through the member pointers.
        retranslateUi(BehaviourEventInformationWidget);
        QMetaObject::connectSlotsByName(BehaviourEventInformationWidget);
    }

    // The three labels get no text here because the widget fills them for each selected event.
    void retranslateUi(QFrame* BehaviourEventInformationWidget)
    {
        BehaviourEventInformationWidget->setWindowTitle(
            QCoreApplication::translate("BehaviourEventInformationWidget", "Form", nullptr));
        tauRevealGroupBox->setTitle(
            QCoreApplication::translate("BehaviourEventInformationWidget", "Tau Type", nullptr));
        leafEventsGroupBox->setTitle(
            QCoreApplication::translate("BehaviourEventInformationWidget", "Leaf Events", nullptr));
    }
};

namespace Ui {
// Adds nothing to the form; it lets a widget class of the same name in another namespace inherit
// it as Ui::BehaviourEventInformationWidget.
class BehaviourEventInformationWidget : public Ui_BehaviourEventInformationWidget {};
} // namespace Ui
