/*
 * Creates the labels and the result group of the detail window and stacks them in one grid column.
 * setupUi must run before any member is used; it ends by calling retranslateUi, which gives the
 * labels their first texts. What they show afterwards, and which of them are visible, is up to the
 * window class that inherits the form. Qt's parent links own all the widgets.
 */
#pragma once

// The form of a print statement's detail window: the expression, the status line, the error, the
// warnings and the "Result" group on a grid.

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMetaObject>
#include <QSizePolicy>
#include <QVBoxLayout>
#include <QWidget>

#include "gui/widgets/scrolling_label.h"

class Ui_PrintStatementWidget {
public:
    QGridLayout* gridLayout;
    Corvane::GUI::ScrollingLabel* printStatement;
    QLabel* statusLabel;
    QLabel* errorLabel;
    QLabel* warningLabel;
    QGroupBox* resultGroupBox;
    QVBoxLayout* verticalLayout;
    QLabel* resultLabel;

    // Meant for a single call per window, since each call creates a new set of children and a new
    // layout.
    void setupUi(QWidget* PrintStatementWidget)
    {
        if (PrintStatementWidget->objectName().isEmpty())
            PrintStatementWidget->setObjectName(QString::fromUtf8("PrintStatementWidget"));
        PrintStatementWidget->resize(550, 176);
        QSizePolicy expanding(QSizePolicy::Expanding, QSizePolicy::Expanding);
        expanding.setHeightForWidth(PrintStatementWidget->sizePolicy().hasHeightForWidth());
        PrintStatementWidget->setSizePolicy(expanding);
        // Keeps adjustSize from making the window narrower than 300 pixels however short the texts
        // are; the height of 0 leaves the lower limit to the layout.
        PrintStatementWidget->setMinimumSize(QSize(300, 0));
        PrintStatementWidget->setStyleSheet(QString::fromUtf8("QGroupBox::title\n{\n    padding: 5 5px 0 -4px;\n}"));
        gridLayout = new QGridLayout(PrintStatementWidget);
        gridLayout->setObjectName(QString::fromUtf8("gridLayout"));
        gridLayout->setContentsMargins(5, 5, 5, 5);

        printStatement = new Corvane::GUI::ScrollingLabel(PrintStatementWidget);
        printStatement->setObjectName(QString::fromUtf8("printStatement"));
        gridLayout->addWidget(printStatement, 1, 1, 1, 1);
        statusLabel = new QLabel(PrintStatementWidget);
        statusLabel->setObjectName(QString::fromUtf8("statusLabel"));
        statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        gridLayout->addWidget(statusLabel, 2, 1, 1, 1);
        errorLabel = new QLabel(PrintStatementWidget);
        errorLabel->setObjectName(QString::fromUtf8("errorLabel"));
        gridLayout->addWidget(errorLabel, 3, 1, 1, 1);
        warningLabel = new QLabel(PrintStatementWidget);
        warningLabel->setObjectName(QString::fromUtf8("warningLabel"));
        warningLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        gridLayout->addWidget(warningLabel, 4, 1, 1, 1);

        resultGroupBox = new QGroupBox(PrintStatementWidget);
        resultGroupBox->setObjectName(QString::fromUtf8("resultGroupBox"));
        // The window has already copied the policy, so changing the flag here affects only the
        // group.
        expanding.setHeightForWidth(resultGroupBox->sizePolicy().hasHeightForWidth());
        resultGroupBox->setSizePolicy(expanding);
        resultGroupBox->setFlat(true);
        verticalLayout = new QVBoxLayout(resultGroupBox);
        verticalLayout->setSpacing(5);
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        verticalLayout->setContentsMargins(0, 10, 0, 0);
        resultLabel = new QLabel(resultGroupBox);
        resultLabel->setObjectName(QString::fromUtf8("resultLabel"));
        verticalLayout->addWidget(resultLabel);
        // Rows 1 to 4 hold the labels from the expression down to the warnings. The group's
        // expanding policy lets it claim spare height below them.
        gridLayout->addWidget(resultGroupBox, 6, 1, 1, 1);

        // Needs the labels and the group to exist, as it writes to them.
        retranslateUi(PrintStatementWidget);
        QMetaObject::connectSlotsByName(PrintStatementWidget);
    }

    // Overwrites the status, error, warning and result texts with "TextLabel", so after a repeated
    // call the window has to refresh its display. At construction, update_display runs later and
    // replaces or hides these texts.
    void retranslateUi(QWidget* PrintStatementWidget)
    {
        PrintStatementWidget->setWindowTitle(QCoreApplication::translate("PrintStatementWidget", "Form", nullptr));
        statusLabel->setText(QCoreApplication::translate("PrintStatementWidget", "TextLabel", nullptr));
        errorLabel->setText(QCoreApplication::translate("PrintStatementWidget", "TextLabel", nullptr));
        warningLabel->setText(QCoreApplication::translate("PrintStatementWidget", "TextLabel", nullptr));
        resultGroupBox->setTitle(QCoreApplication::translate("PrintStatementWidget", "Result", nullptr));
        resultLabel->setText(QCoreApplication::translate("PrintStatementWidget", "TextLabel", nullptr));
    }
};

namespace Ui {
// Lets the window class inherit the form under the same name from a different namespace.
class PrintStatementWidget : public Ui_PrintStatementWidget {};
} // namespace Ui
