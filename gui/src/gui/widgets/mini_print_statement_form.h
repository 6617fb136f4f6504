/*
 * Creates the child widgets of a print-statement row and gives them their first texts.
 * MiniPrintStatement inherits the form and calls setupUi first in its constructor, because the
 * pointers hold no value before that. The order inside setupUi matters too: widgets, then texts,
 * then connections by name.
 */
#pragma once

// The form of a print-statement row: status light, expression, "?" button, status line and the Cancel
// and Evaluate buttons on a grid.

#include <QCoreApplication>
#include <QMetaObject>
#include <QToolButton>
#include <QWidget>

#include "gui/widgets/row_form.h"

class Ui_MiniPrintStatementWidget {
public:
    QGridLayout* gridLayout;
    Corvane::GUI::CircularProgressIndicator* progressPulser;
    Corvane::GUI::ElidingLabel* expressionLabel;
    QToolButton* infoButton;
    Corvane::GUI::ElidingLabel* statusLabel;
    QPushButton* cancelButton;
    QPushButton* evaluateButton;

    void setupUi(QWidget* MiniPrintStatementWidget)
    {
        namespace Form = Corvane::GUI::RowForm;
        gridLayout = Form::row_grid(MiniPrintStatementWidget, "MiniPrintStatementWidget");
        progressPulser = Form::status_light(MiniPrintStatementWidget, gridLayout);
        expressionLabel = Form::label(MiniPrintStatementWidget, gridLayout, "expressionLabel", false, 0);
        // The row widget is the parent and so deletes the button; the object name lets
        // connectSlotsByName find it.
        infoButton = new QToolButton(MiniPrintStatementWidget);
        infoButton->setObjectName(QString::fromUtf8("infoButton"));
        gridLayout->addWidget(infoButton, 0, 2, 1, 1);
        statusLabel = Form::label(MiniPrintStatementWidget, gridLayout, "statusLabel", true, 1);
        cancelButton = Form::button(MiniPrintStatementWidget, gridLayout, "cancelButton", 2);
        evaluateButton = Form::button(MiniPrintStatementWidget, gridLayout, "evaluateButton", 3);

        // Writes through the pointers set above, so a new widget with a text must be created
        // before this call.
        retranslateUi(MiniPrintStatementWidget);
        // Acts only on slots named on_object_signal; MiniPrintStatement has none and makes its
        // connections explicitly.
        QMetaObject::connectSlotsByName(MiniPrintStatementWidget);
    }

    void retranslateUi(QWidget* MiniPrintStatementWidget)
    {
        MiniPrintStatementWidget->setWindowTitle(
            QCoreApplication::translate("MiniPrintStatementWidget", "Form", nullptr));
        // A sample text, replaced by the statement's description when MiniPrintStatement is
        // constructed.
        expressionLabel->setText(QCoreApplication::translate("MiniPrintStatementWidget", "F(0)", nullptr));
        infoButton->setText(QCoreApplication::translate("MiniPrintStatementWidget", "?", nullptr));
        statusLabel->setText(QCoreApplication::translate("MiniPrintStatementWidget", "Evaluating", nullptr));
        cancelButton->setText(QCoreApplication::translate("MiniPrintStatementWidget", "Cancel", nullptr));
        evaluateButton->setText(QCoreApplication::translate("MiniPrintStatementWidget", "Evaluate", nullptr));
    }
};

namespace Ui {
// Gives the form the name Ui::MiniPrintStatementWidget, under which the row class inherits it.
class MiniPrintStatementWidget : public Ui_MiniPrintStatementWidget {};
} // namespace Ui
