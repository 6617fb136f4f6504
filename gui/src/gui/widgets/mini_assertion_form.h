#pragma once

// The form of an assertion row: status light, description, "?" button, status line and the Debug,
// Cancel and Check buttons on a grid.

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
        if (MiniAssertionWidget->objectName().isEmpty())
            MiniAssertionWidget->setObjectName(QString::fromUtf8("MiniAssertionWidget"));
        MiniAssertionWidget->resize(223, 109);
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Maximum);
        policy.setHorizontalStretch(0);
        policy.setVerticalStretch(0);
        policy.setHeightForWidth(MiniAssertionWidget->sizePolicy().hasHeightForWidth());
        MiniAssertionWidget->setSizePolicy(policy);
        MiniAssertionWidget->setStyleSheet(QString());
        gridLayout = new QGridLayout(MiniAssertionWidget);
        gridLayout->setSpacing(0);
        gridLayout->setObjectName(QString::fromUtf8("gridLayout"));
        gridLayout->setContentsMargins(0, 0, 0, 0);

        progressPulser = new Corvane::GUI::CircularProgressIndicator(MiniAssertionWidget);
        progressPulser->setObjectName(QString::fromUtf8("progressPulser"));
        QSizePolicy fixed(QSizePolicy::Fixed, QSizePolicy::Fixed);
        fixed.setHeightForWidth(progressPulser->sizePolicy().hasHeightForWidth());
        progressPulser->setSizePolicy(fixed);
        progressPulser->setMinimumSize(QSize(15, 15));
        progressPulser->setMaximumSize(QSize(15, 15));
        gridLayout->addWidget(progressPulser, 0, 0, 1, 1);

        nameLabel = new Corvane::GUI::ElidingLabel(MiniAssertionWidget);
        nameLabel->setObjectName(QString::fromUtf8("nameLabel"));
        QSizePolicy expanding(QSizePolicy::Expanding, QSizePolicy::Fixed);
        expanding.setHeightForWidth(nameLabel->sizePolicy().hasHeightForWidth());
        nameLabel->setSizePolicy(expanding);
        QFont bold;
        bold.setBold(true);
        bold.setWeight(75);
        nameLabel->setFont(bold);
        gridLayout->addWidget(nameLabel, 0, 1, 1, 1);

        infoButton = new QToolButton(MiniAssertionWidget);
        infoButton->setObjectName(QString::fromUtf8("infoButton"));
        gridLayout->addWidget(infoButton, 0, 2, 1, 1);

        statusLabel = new Corvane::GUI::ElidingLabel(MiniAssertionWidget);
        statusLabel->setObjectName(QString::fromUtf8("statusLabel"));
        expanding.setHeightForWidth(statusLabel->sizePolicy().hasHeightForWidth());
        statusLabel->setSizePolicy(expanding);
        QFont italic;
        italic.setPointSize(11);
        italic.setItalic(true);
        statusLabel->setFont(italic);
        gridLayout->addWidget(statusLabel, 2, 1, 1, 2);

        debugButton = new QPushButton(MiniAssertionWidget);
        debugButton->setObjectName(QString::fromUtf8("debugButton"));
        gridLayout->addWidget(debugButton, 3, 1, 1, 2);
        cancelButton = new QPushButton(MiniAssertionWidget);
        cancelButton->setObjectName(QString::fromUtf8("cancelButton"));
        gridLayout->addWidget(cancelButton, 4, 1, 1, 2);
        runAssertionButton = new QPushButton(MiniAssertionWidget);
        runAssertionButton->setObjectName(QString::fromUtf8("runAssertionButton"));
        gridLayout->addWidget(runAssertionButton, 5, 1, 1, 2);

        retranslateUi(MiniAssertionWidget);
        QMetaObject::connectSlotsByName(MiniAssertionWidget);
    }

    void retranslateUi(QWidget* MiniAssertionWidget)
    {
        MiniAssertionWidget->setWindowTitle(QCoreApplication::translate("MiniAssertionWidget", "Form", nullptr));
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
