// The machine structure window: the tree and its expansion, the side bar of the selected machine, hiding
// unknown machines, old sessions, the saved geometry and the opener.
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPointer>
#include <QSettings>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest/QTest>

#include "core/theme.h"
#include "core/viewer_openers.h"
#include "gui/machine_structure_model.h"
#include "gui/machine_structure_window.h"
#include "gui/viewer_windows.h"
#include "gui/widgets/scrolling_label.h"
#include "structure_fixture.h"

namespace Corvane::GUI::Testing {
namespace {

class StructureWindow : public StructureTest {
protected:
    // This body runs before the base fixture is destroyed, so the windows go while what the
    // fixture holds is still there. A QPointer turns null when its window is destroyed, and
    // deleting null does nothing, so a window that has already gone is not deleted twice.
    ~StructureWindow() override
    {
        for (QPointer<MachineStructureWindow> const& window : windows)
            delete window.data();
    }

    MachineStructureWindow& open(MachinePtr const& machine)
    {
        auto* window = new MachineStructureWindow(session(), tracker(), machine, nullptr);
        // The window is registered before anything is checked, so the destructor deletes it
        // however the test ends.
        windows.emplace_back(window);
        window->show();
        // The tests read splitter sizes and visibility right after opening, and the layout has
        // settled only once the window is on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return *window;
    }

    // The form is const but its members are pointers, so tests can still click buttons and set
    // check boxes through it.
    static Ui::MachineStructureWindow const& form(MachineStructureWindow& window) { return window.form(); }

    // The index of the first row, depth first, whose text starts with the name's span.
    static QModelIndex row_named(MachineStructureWindow& window, QString const& name, QModelIndex const& parent = {})
    {
        // The model is taken from the view on every call, so a search after hiding machines runs
        // on the tree shown now.
        QAbstractItemModel const& model = *form(window).treeView->model();
        for (int row = 0; row < model.rowCount(parent); ++row) {
            QModelIndex const index = model.index(row, 0, parent);
            // The closing tag is part of the prefix, which makes the name match whole: a search
            // for P does not stop at P8.
            if (index.data().toString().startsWith(QStringLiteral("<span class='machine'>%1</span>").arg(name)))
                return index;
            // A row's descendants are searched before its next sibling. If nothing matches, the
            // invalid index returned at the end makes select() fail.
            if (QModelIndex const found = row_named(window, name, index); found.isValid())
                return found;
        }
        return {};
    }

    static void select(MachineStructureWindow& window, QModelIndex const& index)
    {
        // A fatal assertion leaves this helper but not the test, whose next checks then run
        // against the old selection.
        ASSERT_TRUE(index.isValid());
        form(window).treeView->setCurrentIndex(index);
    }

    static QStringList leaves(MachineStructureWindow& window)
    {
        QStringList texts;
        for (int row = 0; row < form(window).leafListWidget->count(); ++row)
            texts << form(window).leafListWidget->item(row)->text();
        return texts;
    }

    // Whether every row of the tree is expanded, leaves included.
    static bool fully_expanded(QTreeView const& tree, QModelIndex const& parent = {})
    {
        for (int row = 0; row < tree.model()->rowCount(parent); ++row) {
            QModelIndex const index = tree.model()->index(row, 0, parent);
            // Rows without children pass whatever their state; a row with children must be
            // expanded and so must those below it.
            if (tree.model()->rowCount(index) > 0 && (!tree.isExpanded(index) || !fully_expanded(tree, index)))
                return false;
        }
        return true;
    }

    // The expanded rows below the top one.
    static int expanded_below_top(QTreeView const& tree, QModelIndex const& parent)
    {
        // The given row itself is not counted. Collapsed rows are searched as well, because a tree
        // view remembers the expansion of rows below a collapsed one.
        int count = 0;
        for (int row = 0; row < tree.model()->rowCount(parent); ++row) {
            QModelIndex const index = tree.model()->index(row, 0, parent);
            count += (tree.isExpanded(index) ? 1 : 0) + expanded_below_top(tree, index);
        }
        return count;
    }

    // Holds the windows made by open() and the one that the opener test finds and adds itself.
    std::vector<QPointer<MachineStructureWindow>> windows;
};

TEST_F(StructureWindow, OpensWithTheTopRowExpandedAndANarrowSideBar)
{
    MachineStructureWindow& window = open(machine("H"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("H"));
    EXPECT_EQ(window.objectName(), QStringLiteral("MachineStructureWindow"));
    QTreeView const& tree = *form(window).treeView;
    QModelIndex const top = tree.model()->index(0, 0);
    EXPECT_TRUE(tree.isExpanded(top));
    EXPECT_EQ(expanded_below_top(tree, top), 0);
    // 200 pixels, unless the side bar cannot be that narrow (its buttons in the fixed-width font).
    EXPECT_EQ(form(window).splitter->sizes().at(1), std::max(200, form(window).sidebar->minimumSizeHint().width()));
    // Less than half of the first pane means that the side bar takes under a third of the width
    // the two share.
    EXPECT_LT(form(window).splitter->sizes().at(1), form(window).splitter->sizes().at(0) / 2);
    EXPECT_FALSE(form(window).sessionAgeLabel->isVisible());
    // The selectors name the same two span classes that the model writes into its rows.
    EXPECT_EQ(tree.styleSheet(),
              QStringLiteral("span.machine { color: %1; }\nspan.description { color: %2; }\n")
                  .arg(Theme::instance()->prompt_color().name(), Theme::instance()->primary_text_color().name()));
    EXPECT_EQ(form(window).hideUnknownMachinesCheckBox->text(), QStringLiteral("Hide Unknown Machines"));
    EXPECT_EQ(form(window).expandAllButton->toolTip(), QStringLiteral("Expands all nodes in the tree."));
    EXPECT_EQ(form(window).contractAllButton->toolTip(), QStringLiteral("Contracts all nodes in the tree."));
}

TEST_F(StructureWindow, SideBarOfTheSelectedMachine)
{
    MachineStructureWindow& window = open(machine("H"));

    // An explicit leaf is its own leaf machine; its operator is the process it was compiled from.
    select(window, row_named(window, "R"));
    // A widget counts as visible only if its parents are shown too, so these checks depend on
    // open() having shown the window.
    EXPECT_TRUE(form(window).informationContainer->isVisible());
    EXPECT_EQ(form(window).machineName->text(), QStringLiteral("R"));
    EXPECT_EQ(leaves(window), QStringList{"R"});
    EXPECT_TRUE(form(window).operatorGroupBox->isVisible());
    EXPECT_EQ(form(window).operatorTextLabel->text(), QStringLiteral("External Choice"));
    // The alphabet's events in the script's order, whatever numbers the session gave them.
    EXPECT_EQ(form(window).alphabet->text(), QStringLiteral("{a, b}"));

    // The top machine's leaves are the explicit machines at the bottom, depth first.
    select(window, form(window).treeView->model()->index(0, 0));
    // The list looks through the compressions: H has sbisim(P8), sbisim(Q) and normal(R) in its
    // tree, but the machines they were made from are listed.
    EXPECT_EQ(leaves(window), (QStringList{"P8", "Q", "R"}));
    EXPECT_TRUE(form(window).leavesGroupBox->isVisible());
    picture(window, QStringLiteral("structure_window_selected_machine"));
}

TEST_F(StructureWindow, MachineTheSessionDidNotCompileHasNoOperator)
{
    // Put together by hand over compiled machines: the session never registered the top.
    MachineStructureWindow& window = open(interleaving({machine("P8"), machine("R")}, true));
    select(window, form(window).treeView->model()->index(0, 0));
    EXPECT_FALSE(form(window).operatorGroupBox->isVisible());
    // The side bar writes "(Unnamed)" for a machine without a name, where the rows of the tree
    // write "Unknown".
    EXPECT_EQ(form(window).machineName->text(), QStringLiteral("(Unnamed)"));
    EXPECT_EQ(leaves(window), (QStringList{"P8", "R"}));

    select(window, row_named(window, "P8"));
    // The operator box was hidden for the top machine and comes back here, so its visibility has
    // to be set anew for each selection.
    EXPECT_TRUE(form(window).operatorGroupBox->isVisible());
}

TEST_F(StructureWindow, HidingUnknownMachinesKeepsTheExpansionRule)
{
    MachineStructureWindow& window = open(machine("Deep"));
    // The view and the check box stay the same throughout, so references to them can be kept.
    // Model indexes cannot be kept across a toggle and are looked up again each time.
    QTreeView& tree = *form(window).treeView;
    QCheckBox& hide = *form(window).hideUnknownMachinesCheckBox;
    // This counts the rows directly below the top, not the whole tree. Hiding changes the number,
    // and showing the machines again must restore it.
    int const all_rows = window.model()->rowCount(window.model()->index(0, 0));

    // After Expand All the new tree is fully expanded too.
    QTest::mouseClick(form(window).expandAllButton, Qt::LeftButton);
    ASSERT_TRUE(fully_expanded(tree));
    hide.setChecked(true);
    EXPECT_TRUE(fully_expanded(tree));
    // sbisim(P8) is now directly below the top and the number of rows there differs, so the tree
    // itself has changed and not just its expansion.
    EXPECT_TRUE(row_named(window, "sbisim(P8)").parent() == tree.model()->index(0, 0));
    EXPECT_NE(tree.model()->rowCount(tree.model()->index(0, 0)), all_rows);

    // Once any row is collapsed, everything but the top row collapses.
    tree.collapse(row_named(window, "sbisim(P8)"));
    // One collapsed row is enough for the tree to count as not fully expanded when the box is
    // toggled. The rows that were still open are not carried over.
    hide.setChecked(false);
    EXPECT_TRUE(tree.isExpanded(tree.model()->index(0, 0)));
    EXPECT_EQ(expanded_below_top(tree, tree.model()->index(0, 0)), 0);
    EXPECT_EQ(window.model()->rowCount(window.model()->index(0, 0)), all_rows);

    // The side bar still follows the selection.
    select(window, row_named(window, "P"));
    // A Qt view gets a new selection model whenever it is given a new model, so a connection made
    // once to the first one would miss this selection.
    EXPECT_EQ(form(window).machineName->text(), QStringLiteral("P"));
    EXPECT_EQ(leaves(window), QStringList{"P"});
}

TEST_F(StructureWindow, OldSessionLabelOrClosing)
{
    // The setting decides what a reload does to an open window, so it is set before the reloads:
    // off keeps the window and shows its age, on closes it.
    set_close_windows_on_load(false);
    MachineStructureWindow& window = open(machine("H"));
    QLabel const& label = *form(window).sessionAgeLabel;
    // Each reload makes one new session, so the age after the second is 2. Going round twice also
    // shows that a visible label is updated.
    for (int age : {1, 2}) {
        reload();
        EXPECT_TRUE(label.isVisible()) << age;
        EXPECT_EQ(label.text(), QStringLiteral("WARNING: From an old session (age is %1)").arg(age));
        EXPECT_EQ(label.toolTip(), QStringLiteral("That is, %1 sessions have been created since the session this "
                                                  "machine was compiled in was created.")
                                       .arg(age));
        // Equal minimum and maximum fix the label's width to that of its text, which has to be
        // measured again when the text changes.
        EXPECT_EQ(label.minimumWidth(), QFontMetrics(label.font()).horizontalAdvance(label.text()));
        EXPECT_EQ(label.maximumWidth(), label.minimumWidth());
    }
    EXPECT_EQ(label.palette().color(QPalette::WindowText), Theme::instance()->error_color());

    set_close_windows_on_load(true);
    QPointer<MachineStructureWindow> closing = &open(machine("H"));
    reload();
    // Deferred deletion waits for an event loop, and none is running here. Sending the pending
    // events by hand destroys the window, and the QPointer turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(closing, nullptr);
}

TEST_F(StructureWindow, ReopensAtTheGeometryItClosedWith)
{
    // Removing the group also removes the geometry key in it, so what an earlier window saved
    // cannot influence this test.
    QSettings().remove(QStringLiteral("MachineStructureWindow"));
    MachineStructureWindow& first = open(machine("H"));
    first.setGeometry(40, 50, 900, 640);
    // Both values are read before closing, since the window may be gone afterwards.
    QByteArray const geometry = first.saveGeometry();
    QRect const closed_at = first.geometry();
    first.close();

    // The second window shows another machine: the geometry is kept for this kind of window, not
    // for each machine.
    MachineStructureWindow& second = open(machine("P"));
    EXPECT_EQ(second.geometry(), closed_at);
    EXPECT_EQ(QSettings().value(QStringLiteral("MachineStructureWindow/geometry")).toByteArray(), geometry);
}

TEST_F(StructureWindow, OpenerShowsAWindow)
{
    install_viewer_openers();
    // The opener is called further down, so the test has to stop here if none was installed.
    ASSERT_TRUE(ViewerOpeners::machine_structure());
    MachinePtr const shown = machine("H");
    ViewerOpeners::machine_structure()(session(), tracker(), shown);
    MachineStructureWindow* opened = nullptr;
    // The call gives the test no window to hold, so it is looked for among the top-level widgets.
    // If there were several, the last would win; the fixture deletes the windows of earlier tests.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<MachineStructureWindow*>(widget))
            opened = window;
    ASSERT_NE(opened, nullptr);
    // This window did not come from open(), so it is handed to the fixture here, before the checks
    // that may fail.
    windows.emplace_back(opened);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_TRUE(opened->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(opened->model()->index(0, 0).data(machine_structure_machine_role).value<void*>(), shown.get());
}

} // namespace
} // namespace Corvane::GUI::Testing
