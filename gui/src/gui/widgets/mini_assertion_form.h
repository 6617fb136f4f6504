/*
 * Creates the child widgets of an assertion row and gives them their first texts. MiniAssertion
 * inherits the form, so the pointers become its own members, and its constructor calls setupUi
 * before touching them, since they hold no value until then. setupUi builds the widgets, then
 * calls retranslateUi to fill in the texts.
 */
#pragma once

// The form of an assertion row: status light, description, "?" button, status line and the Debug,
// Cancel and Check buttons on a grid.

#include <QCoreApplication>
#include <QMetaObject>
#include <QToolButton>
#include <QWidget>

#include "gui/widgets/row_form.h"

class Ui_MiniAssertionWidget {
public:
    QGridLayout* gridLayout;
    Corvane::GUI::CircularProgressIndicator* progressPulser;
    Corvane::GUI::ElidingLabel* nameLabel;
    QToolButton* infoButton;
    Corvane::GUI::ElidingLabel* statusLabel;
    QPushButton* debugButton;
    QPushButton* cancelButton;
    QPushButton* runAssertionButton;

    void setupUi(QWidget* MiniAssertionWidget)
    {
        namespace Form = Corvane::GUI::RowForm;
        gridLayout = Form::row_grid(MiniAssertionWidget, "MiniAssertionWidget");
        progressPulser = Form::status_light(MiniAssertionWidget, gridLayout);
        nameLabel = Form::label(MiniAssertionWidget, gridLayout, "nameLabel", false, 0);
        // Built here rather than by a RowForm helper; the row widget is its parent and deletes it.
        infoButton = new QToolButton(MiniAssertionWidget);
        infoButton->setObjectName(QString::fromUtf8("infoButton"));
        gridLayout->addWidget(infoButton, 0, 2, 1, 1);
        statusLabel = Form::label(MiniAssertionWidget, gridLayout, "statusLabel", true, 2);
        debugButton = Form::button(MiniAssertionWidget, gridLayout, "debugButton", 3);
        cancelButton = Form::button(MiniAssertionWidget, gridLayout, "cancelButton", 4);
        runAssertionButton = Form::button(MiniAssertionWidget, gridLayout, "runAssertionButton", 5);

        // Needs all the widgets above, because it writes through their pointers.
        retranslateUi(MiniAssertionWidget);
        // Connects slots named after the pattern on_object_signal, finding the children by object
        // name, so it has to come last. MiniAssertion declares no such slots and connects its
        // buttons itself.
        QMetaObject::connectSlotsByName(MiniAssertionWidget);
    }

    void retranslateUi(QWidget* MiniAssertionWidget)
    {
        MiniAssertionWidget->setWindowTitle(QCoreApplication::translate("MiniAssertionWidget", "Form", nullptr));
        // A sample text that MiniAssertion replaces with the assertion's description; the status
        // sample below is likewise hidden by its constructor.
        nameLabel->setText(QCoreApplication::translate("MiniAssertionWidget", "Checking P [F= Q", nullptr));
        infoButton->setText(QCoreApplication::translate("MiniAssertionWidget", "?", nullptr));
        statusLabel->setText(QCoreApplication::translate("MiniAssertionWidget", "Checked 100,000 states", nullptr));
        debugButton->setText(QCoreApplication::translate("MiniAssertionWidget", "Debug", nullptr));
        cancelButton->setText(QCoreApplication::translate("MiniAssertionWidget", "Cancel", nullptr));
        runAssertionButton->setText(QCoreApplication::translate("MiniAssertionWidget", "Check", nullptr));
    }
};

namespace Ui {
class MiniAssertionWidget : public Ui_MiniAssertionWidget {};
} // namespace Ui
