/*
 * Builds the widget tree of the main window in code and leaves a pointer to each part for the
 * window class that inherits the form. setupUi has to run before any pointer is used: it creates
 * the actions, nests a vertical splitter of three panes inside a horizontal one, adds the status
 * bar and menus, and ends with the texts and the connections by name. The form sets its texts only
 * in retranslateUi, which can therefore run again on its own. Ownership lies with Qt's parent
 * tree, so the form deletes nothing and its pointers are valid only as long as the window's
 * children.
 */
#pragma once

// The form of the main window: the console on the left; on the right the assertion list, the
// print-statement list and the task panel, one above the other; the task status bar at the bottom; the
// File and Help menus.

#include <QAction>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QSizePolicy>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWidget>

#include "gui/widgets/circular_progress_indicator.h"
#include "gui/widgets/gui_console.h"
#include "gui/widgets/task_monitor_widget.h"
#include "gui/widgets/task_status_bar.h"

class Ui_SessionWindow {
public:
    // These pointers have no initial value; reading one before setupUi has run is undefined
    // behaviour.
    QAction* actionQuit;
    QAction* actionOpenFile;
    QAction* checkForUpdatesAction;
    QAction* viewOnlineManualAction;
    QWidget* centralwidget;
    QVBoxLayout* verticalLayout;
    QSplitter* splitter;
    Corvane::GUI::GUIConsole* textEdit;
    QWidget* rightSideContainer;
    QHBoxLayout* horizontalLayout;
    QSplitter* splitter_2;
    QWidget* assertionsContainer;
    QGridLayout* gridLayout_2;
    QLabel* assertionsTitle;
    QPushButton* runAllButton;
    QScrollArea* assertionsScrollArea;
    QWidget* assertionsScrollAreaContents;
    QVBoxLayout* assertionsLayout;
    QWidget* printStatementsContainer;
    QGridLayout* gridLayout_3;
    QLabel* printStatementsTitle;
    QPushButton* evaluateAllButton;
    QScrollArea* printStatementsScrollArea;
    QWidget* printStatementssScrollAreaContents;
    QVBoxLayout* printStatementsLayout;
    // The pane of the task panel, third in the right-hand splitter; it holds the title, the
    // spinner and the task list.
    QWidget* widget;
    QGridLayout* gridLayout_4;
    QLabel* tasksTitle;
    Corvane::GUI::CircularProgressIndicator* tasksProgressIndicator;
    Corvane::GUI::TaskMonitorWidget* tasksWidget;
    Corvane::GUI::TaskStatusBar* taskStatusBar;
    QMenuBar* menuBar;
    QMenu* menuFile;
    QMenu* menuHelp;

    // Must run once per window. A second call would build a second set of objects and overwrite
    // the pointers to the first, which would live on as children of the window.
    void setupUi(QMainWindow* SessionWindow)
    {
        // A name the window already carries is kept, so lookups and style rules that use it still
        // match.
        if (SessionWindow->objectName().isEmpty())
            SessionWindow->setObjectName(QString::fromUtf8("SessionWindow"));
        // Only a starting size; a later resize or a restored geometry replaces it.
        SessionWindow->resize(857, 533);
        set_policy(SessionWindow, QSizePolicy::Expanding, QSizePolicy::Expanding);
        actionQuit = new QAction(SessionWindow);
        actionQuit->setObjectName(QString::fromUtf8("actionQuit"));
        actionOpenFile = new QAction(SessionWindow);
        actionOpenFile->setObjectName(QString::fromUtf8("actionOpenFile"));
        checkForUpdatesAction = new QAction(SessionWindow);
        checkForUpdatesAction->setObjectName(QString::fromUtf8("checkForUpdatesAction"));
        // On macOS this role lets Qt move the entry into the application menu once the action sits
        // in a menu of the menu bar. setupUi itself adds it to neither File nor Help.
        checkForUpdatesAction->setMenuRole(QAction::ApplicationSpecificRole);
        viewOnlineManualAction = new QAction(SessionWindow);
        viewOnlineManualAction->setObjectName(QString::fromUtf8("viewOnlineManualAction"));

        centralwidget = new QWidget(SessionWindow);
        centralwidget->setObjectName(QString::fromUtf8("centralwidget"));
        verticalLayout = new QVBoxLayout(centralwidget);
        verticalLayout->setSpacing(0);
        verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        splitter = new QSplitter(centralwidget);
        splitter->setObjectName(QString::fromUtf8("splitter"));
        set_policy(splitter, QSizePolicy::Expanding, QSizePolicy::Expanding);
        splitter->setOrientation(Qt::Horizontal);
        // Having the splitter as parent already makes the console one of its panes; addWidget
        // below then moves it to the end. The order of the addWidget calls is thus the order from
        // left to right, console first.
        textEdit = new Corvane::GUI::GUIConsole(splitter);
        textEdit->setObjectName(QString::fromUtf8("textEdit"));
        // Dragging the splitter handle stops at this width, unless it is pulled far enough to
        // collapse the pane, which QSplitter permits by default.
        textEdit->setMinimumSize(QSize(500, 300));
        splitter->addWidget(textEdit);
        rightSideContainer = new QWidget(splitter);
        rightSideContainer->setObjectName(QString::fromUtf8("rightSideContainer"));
        set_policy(rightSideContainer, QSizePolicy::Expanding, QSizePolicy::Expanding);
        horizontalLayout = new QHBoxLayout(rightSideContainer);
        horizontalLayout->setSpacing(0);
        horizontalLayout->setObjectName(QString::fromUtf8("horizontalLayout"));
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        // Stacks assertions, print statements and tasks from top to bottom, again in the order of
        // the addWidget calls.
        splitter_2 = new QSplitter(rightSideContainer);
        splitter_2->setObjectName(QString::fromUtf8("splitter_2"));
        splitter_2->setOrientation(Qt::Vertical);

        assertionsContainer = new QWidget(splitter_2);
        assertionsContainer->setObjectName(QString::fromUtf8("assertionsContainer"));
        set_policy(assertionsContainer, QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The grid has two columns: title in (0, 0), button in (0, 1), and the scroll area in row
        // 1 spanning both. The other two panes follow the same plan, the task pane with its
        // spinner in place of a button.
        gridLayout_2 = list_grid(assertionsContainer, "gridLayout_2");
        assertionsTitle = new QLabel(assertionsContainer);
        assertionsTitle->setObjectName(QString::fromUtf8("assertionsTitle"));
        set_policy(assertionsTitle, QSizePolicy::Minimum, QSizePolicy::Fixed);
        gridLayout_2->addWidget(assertionsTitle, 0, 0, 1, 1);
        runAllButton = new QPushButton(assertionsContainer);
        runAllButton->setObjectName(QString::fromUtf8("runAllButton"));
        set_policy(runAllButton, QSizePolicy::Minimum, QSizePolicy::Fixed);
        gridLayout_2->addWidget(runAllButton, 0, 1, 1, 1);
        assertionsScrollArea = new QScrollArea(assertionsContainer);
        assertionsScrollArea->setObjectName(QString::fromUtf8("assertionsScrollArea"));
        set_policy(assertionsScrollArea, QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Lets the scroll area stretch its contents to the viewport; without it the contents would
        // stay at their own size hint and rows would not follow the width of the pane.
        assertionsScrollArea->setWidgetResizable(true);
        // Made without a parent because setWidget below hands it to the scroll area, which then
        // owns and deletes it.
        assertionsScrollAreaContents = new QWidget();
        assertionsScrollAreaContents->setObjectName(QString::fromUtf8("assertionsScrollAreaContents"));
        set_policy(assertionsScrollAreaContents, QSizePolicy::Expanding, QSizePolicy::Expanding);
        assertionsLayout = list_layout(assertionsScrollAreaContents, "assertionsLayout");
        // Comes after list_layout on purpose: contents that receive their layout only after
        // setWidget may never become visible.
        assertionsScrollArea->setWidget(assertionsScrollAreaContents);
        gridLayout_2->addWidget(assertionsScrollArea, 1, 0, 1, 2);
        splitter_2->addWidget(assertionsContainer);

        printStatementsContainer = new QWidget(splitter_2);
        printStatementsContainer->setObjectName(QString::fromUtf8("printStatementsContainer"));
        set_policy(printStatementsContainer, QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Keeps a strip of 50 pixels for the title row even when the neighbouring panes are
        // enlarged. A width of 0 counts as unset, so the layout's own minimum width applies.
        printStatementsContainer->setMinimumSize(QSize(0, 50));
        gridLayout_3 = list_grid(printStatementsContainer, "gridLayout_3");
        printStatementsTitle = new QLabel(printStatementsContainer);
        printStatementsTitle->setObjectName(QString::fromUtf8("printStatementsTitle"));
        set_policy(printStatementsTitle, QSizePolicy::Minimum, QSizePolicy::Fixed);
        gridLayout_3->addWidget(printStatementsTitle, 0, 0, 1, 1);
        evaluateAllButton = new QPushButton(printStatementsContainer);
        evaluateAllButton->setObjectName(QString::fromUtf8("evaluateAllButton"));
        set_policy(evaluateAllButton, QSizePolicy::Minimum, QSizePolicy::Fixed);
        gridLayout_3->addWidget(evaluateAllButton, 0, 1, 1, 1);
        printStatementsScrollArea = new QScrollArea(printStatementsContainer);
        printStatementsScrollArea->setObjectName(QString::fromUtf8("printStatementsScrollArea"));
        set_policy(printStatementsScrollArea, QSizePolicy::Expanding, QSizePolicy::Expanding);
        printStatementsScrollArea->setWidgetResizable(true);
        printStatementssScrollAreaContents = new QWidget();
        printStatementssScrollAreaContents->setObjectName(QString::fromUtf8("printStatementssScrollAreaContents"));
        set_policy(printStatementssScrollAreaContents, QSizePolicy::Expanding, QSizePolicy::Expanding);
        printStatementsLayout = list_layout(printStatementssScrollAreaContents, "printStatementsLayout");
        printStatementsScrollArea->setWidget(printStatementssScrollAreaContents);
        gridLayout_3->addWidget(printStatementsScrollArea, 1, 0, 1, 2);
        splitter_2->addWidget(printStatementsContainer);

        widget = new QWidget(splitter_2);
        widget->setObjectName(QString::fromUtf8("widget"));
        set_policy(widget, QSizePolicy::Expanding, QSizePolicy::Expanding);
        gridLayout_4 = list_grid(widget, "gridLayout_4");
        tasksTitle = new QLabel(widget);
        tasksTitle->setObjectName(QString::fromUtf8("tasksTitle"));
        set_policy(tasksTitle, QSizePolicy::Preferred, QSizePolicy::Fixed);
        gridLayout_4->addWidget(tasksTitle, 0, 0, 1, 1);
        tasksProgressIndicator = new Corvane::GUI::CircularProgressIndicator(widget);
        tasksProgressIndicator->setObjectName(QString::fromUtf8("tasksProgressIndicator"));
        set_policy(tasksProgressIndicator, QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Equal minimum and maximum pin the spinner to 15 by 15 pixels, so neither the grid nor
        // its size hint can change it; the right alignment then places it at the far edge of its
        // column.
        tasksProgressIndicator->setMinimumSize(QSize(15, 15));
        tasksProgressIndicator->setMaximumSize(QSize(15, 15));
        gridLayout_4->addWidget(tasksProgressIndicator, 0, 1, 1, 1, Qt::AlignRight);
        tasksWidget = new Corvane::GUI::TaskMonitorWidget(widget);
        tasksWidget->setObjectName(QString::fromUtf8("tasksWidget"));
        tasksWidget->setWidgetResizable(true);
        gridLayout_4->addWidget(tasksWidget, 1, 0, 1, 2);
        splitter_2->addWidget(widget);
        horizontalLayout->addWidget(splitter_2);
        splitter->addWidget(rightSideContainer);
        verticalLayout->addWidget(splitter);
        SessionWindow->setCentralWidget(centralwidget);

        // setStatusBar, like setCentralWidget and setMenuBar, gives the window ownership of what
        // it receives and deletes a different one set before.
        taskStatusBar = new Corvane::GUI::TaskStatusBar(SessionWindow);
        taskStatusBar->setObjectName(QString::fromUtf8("taskStatusBar"));
        set_policy(taskStatusBar, QSizePolicy::Expanding, QSizePolicy::Expanding);
        SessionWindow->setStatusBar(taskStatusBar);
        menuBar = new QMenuBar(SessionWindow);
        menuBar->setObjectName(QString::fromUtf8("menuBar"));
        // The width repeats the 857 of the starting size; the main window's layout sets the real
        // geometry afterwards.
        menuBar->setGeometry(QRect(0, 0, 857, 22));
        menuFile = new QMenu(menuBar);
        menuFile->setObjectName(QString::fromUtf8("menuFile"));
        menuHelp = new QMenu(menuBar);
        menuHelp->setObjectName(QString::fromUtf8("menuHelp"));
        SessionWindow->setMenuBar(menuBar);
        // A menu shows in the bar through its menuAction, so the order here puts File before Help.
        menuBar->addAction(menuFile->menuAction());
        menuBar->addAction(menuHelp->menuAction());
        menuFile->addAction(actionOpenFile);
        menuFile->addSeparator();
        menuFile->addAction(actionQuit);
        menuHelp->addAction(viewOnlineManualAction);

        // Needs every action, label, button and menu to exist, as it goes through their pointers
        // without a check.
        retranslateUi(SessionWindow);
        // Connects slots named on_objectName_signal to the children with those object names, so it
        // has to follow all setObjectName calls. SessionWindow declares no slots of that form; its
        // own slots need explicit connections.
        QMetaObject::connectSlotsByName(SessionWindow);
    }

    // Creates nothing and only replaces texts, so it may be repeated after a translator has been
    // installed.
    void retranslateUi(QMainWindow* SessionWindow)
    {
        // Translations are looked up under the context "SessionWindow", so catalogues must use
        // that name; a text with no translation comes back as written here.
        auto const tr = [](char const* text) { return QCoreApplication::translate("SessionWindow", text, nullptr); };
        SessionWindow->setWindowTitle(tr("MainWindow"));
        actionQuit->setText(tr("Quit"));
        // The key sequence is parsed from the translated text, so a translation can change the
        // shortcut as well. On macOS Qt reads Ctrl as the Command key.
        actionQuit->setShortcut(QKeySequence(tr("Ctrl+Q")));
        actionOpenFile->setText(tr("Open"));
        checkForUpdatesAction->setText(tr("Check for Updates"));
        viewOnlineManualAction->setText(tr("View Manual"));
        assertionsTitle->setText(tr("Assertions"));
        runAllButton->setText(tr("Run All"));
        printStatementsTitle->setText(tr("Print Statements"));
        evaluateAllButton->setText(tr("Evaluate All"));
        tasksTitle->setText(tr("Tasks"));
        menuFile->setTitle(tr("File"));
        menuHelp->setTitle(tr("Help"));
    }

private:
    // Replaces the widget's whole size policy. A stretch of 0 in both directions leaves the
    // sharing of space to the policies and size hints.
    static void set_policy(QWidget* widget, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
    {
        QSizePolicy policy(horizontal, vertical);
        policy.setHorizontalStretch(0);
        policy.setVerticalStretch(0);
        // A new policy starts with this flag off; copying it from the widget, before the old
        // policy is replaced, keeps height-for-width layout working.
        policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
        widget->setSizePolicy(policy);
    }

    // The grid of a list's pane: title and button above, the list below.
    static QGridLayout* list_grid(QWidget* pane, char const* name)
    {
        // Passing the pane installs the grid on it, so the pane must not have a layout yet.
        auto* const grid = new QGridLayout(pane);
        grid->setHorizontalSpacing(0);
        grid->setVerticalSpacing(5);
        grid->setObjectName(QString::fromUtf8(name));
        grid->setContentsMargins(0, 0, 5, 0);
        return grid;
    }

    // The layout of a list's rows and separators.
    static QVBoxLayout* list_layout(QWidget* contents, char const* name)
    {
        auto* const layout = new QVBoxLayout(contents);
        layout->setSpacing(0);
        layout->setObjectName(QString::fromUtf8(name));
        // Holds the contents between the layout's minimum and maximum size, so they cannot be
        // squeezed below their rows and the scroll area scrolls instead. With no spacing and
        // margins of 1, three rows at least 20 pixels high need 1 + 3 * 20 + 1 = 62 pixels.
        layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
        layout->setContentsMargins(1, 1, 1, 1);
        return layout;
    }
};

namespace Ui {
// Gives the form its name in namespace Ui, apart from the window class of the same name in
// Corvane::GUI, which inherits it and so has the widgets as its own members.
class SessionWindow : public Ui_SessionWindow {};
} // namespace Ui
