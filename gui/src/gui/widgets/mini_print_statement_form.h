#pragma once

// The form of a print-statement row: status light, expression, "?" button, status line and the Cancel
// and Evaluate buttons on a grid.

#include <QCoreApplication>
#include <QFont>
#include <QGridLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QSizePolicy>
#include <QToolButton>
#include <QWidget>

#include "gui/widgets/circular_progress_indicator.h"
#include "gui/widgets/eliding_label.h"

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
        if (MiniPrintStatementWidget->objectName().isEmpty())
            MiniPrintStatementWidget->setObjectName(QString::fromUtf8("MiniPrintStatementWidget"));
        MiniPrintStatementWidget->resize(223, 109);
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Maximum);
        policy.setHeightForWidth(MiniPrintStatementWidget->sizePolicy().hasHeightForWidth());
        MiniPrintStatementWidget->setSizePolicy(policy);
        MiniPrintStatementWidget->setStyleSheet(QString());
        gridLayout = new QGridLayout(MiniPrintStatementWidget);
        gridLayout->setSpacing(0);
        gridLayout->setObjectName(QString::fromUtf8("gridLayout"));
        gridLayout->setContentsMargins(0, 0, 0, 0);

        progressPulser = new Corvane::GUI::CircularProgressIndicator(MiniPrintStatementWidget);
        progressPulser->setObjectName(QString::fromUtf8("progressPulser"));
        QSizePolicy fixed(QSizePolicy::Fixed, QSizePolicy::Fixed);
        fixed.setHeightForWidth(progressPulser->sizePolicy().hasHeightForWidth());
        progressPulser->setSizePolicy(fixed);
        progressPulser->setMinimumSize(QSize(15, 15));
        progressPulser->setMaximumSize(QSize(15, 15));
        gridLayout->addWidget(progressPulser, 0, 0, 1, 1);

        expressionLabel = new Corvane::GUI::ElidingLabel(MiniPrintStatementWidget);
        expressionLabel->setObjectName(QString::fromUtf8("expressionLabel"));
        QSizePolicy expanding(QSizePolicy::Expanding, QSizePolicy::Fixed);
        expanding.setHeightForWidth(expressionLabel->sizePolicy().hasHeightForWidth());
        expressionLabel->setSizePolicy(expanding);
        QFont bold;
        bold.setBold(true);
        bold.setWeight(75);
        expressionLabel->setFont(bold);
        gridLayout->addWidget(expressionLabel, 0, 1, 1, 1);

        infoButton = new QToolButton(MiniPrintStatementWidget);
        infoButton->setObjectName(QString::fromUtf8("infoButton"));
        gridLayout->addWidget(infoButton, 0, 2, 1, 1);

        statusLabel = new Corvane::GUI::ElidingLabel(MiniPrintStatementWidget);
        statusLabel->setObjectName(QString::fromUtf8("statusLabel"));
        expanding.setHeightForWidth(statusLabel->sizePolicy().hasHeightForWidth());
        statusLabel->setSizePolicy(expanding);
        QFont italic;
        italic.setPointSize(11);
        italic.setItalic(true);
        statusLabel->setFont(italic);
        gridLayout->addWidget(statusLabel, 1, 1, 1, 2);

        cancelButton = new QPushButton(MiniPrintStatementWidget);
        cancelButton->setObjectName(QString::fromUtf8("cancelButton"));
        gridLayout->addWidget(cancelButton, 2, 1, 1, 2);
        evaluateButton = new QPushButton(MiniPrintStatementWidget);
        evaluateButton->setObjectName(QString::fromUtf8("evaluateButton"));
        gridLayout->addWidget(evaluateButton, 3, 1, 1, 2);

        retranslateUi(MiniPrintStatementWidget);
        QMetaObject::connectSlotsByName(MiniPrintStatementWidget);
    }

    void retranslateUi(QWidget* MiniPrintStatementWidget)
    {
        MiniPrintStatementWidget->setWindowTitle(
            QCoreApplication::translate("MiniPrintStatementWidget", "Form", nullptr));
        expressionLabel->setText(QCoreApplication::translate("MiniPrintStatementWidget", "F(0)", nullptr));
        infoButton->setText(QCoreApplication::translate("MiniPrintStatementWidget", "?", nullptr));
        statusLabel->setText(QCoreApplication::translate("MiniPrintStatementWidget", "Evaluating", nullptr));
        cancelButton->setText(QCoreApplication::translate("MiniPrintStatementWidget", "Cancel", nullptr));
        evaluateButton->setText(QCoreApplication::translate("MiniPrintStatementWidget", "Evaluate", nullptr));
    }
};

namespace Ui {
class MiniPrintStatementWidget : public Ui_MiniPrintStatementWidget {};
} // namespace Ui
