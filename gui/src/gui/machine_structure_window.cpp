/*
 * Shows a machine's component tree beside a panel about the selected row. The constructor builds
 * the model, gives it to the tree and then calls connect_model, which ties row changes to
 * selection_changed; that slot reads the machine's pointer from the row and fills the panel.
 * Ticking the check box replaces the whole model, so the connections are made again. The tracker's
 * signals either mark the window as belonging to an older session or close it.
 */
#include "gui/machine_structure_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QStandardItemModel>

#include "core/pretty_print.h"
#include "core/session_action_tracker.h"
#include "core/theme.h"
#include "gui/assertion_debug_window.h"
#include "gui/machine_structure_model.h"
#include "gui/widgets/html_rendering_delegate.h"
#include "gui/widgets/information_panel_palette.h"
#include "gui/window_settings.h"
#include "lts/bit_set.h"
#include "lts/machine.h"
#include "sessions/session.h"

namespace Corvane::GUI {

namespace {

using MachinePtr = boost::intrusive_ptr<Machine>;

// The leaves below the machine, depth first: a machine without components is its own leaf.
void accumulate_leaf_machines(MachinePtr const& machine, std::vector<MachinePtr>& leaves)
{
    std::vector<MachinePtr> const components = machine->component_machines();
    // A selected machine without components therefore lists itself as its only leaf.
    if (components.empty()) {
        leaves.push_back(machine);
        return;
    }
    // Nothing is filtered out, so a leaf reached by two paths appears twice in the list.
    for (MachinePtr const& component : components)
        accumulate_leaf_machines(component, leaves);
}

// Whether the index and every index below it are expanded.
bool all_are_expanded(QTreeView const& tree, QModelIndex const& index, QAbstractItemModel const& model)
{
    // An invalid index, such as the first row of an empty model, counts as not expanded.
    if (!index.isValid() || !tree.isExpanded(index))
        return false;
    // One collapsed row at any depth settles the answer, and the walk stops there.
    for (int row = 0; row < model.rowCount(index); ++row)
        if (!all_are_expanded(tree, model.index(row, 0, index), model))
            return false;
    return true;
}

} // namespace

MachineStructureWindow::MachineStructureWindow(std::shared_ptr<ProcessCompiler::Session> const& session,
                                               SessionActionTracker& tracker,
                                               boost::intrusive_ptr<Machine> const& machine, QWidget* parent)
    : QWidget(parent), session_(session), tracker_(tracker), delegate_(std::make_unique<HTMLRenderingDelegate>()),
      machine_(machine)
{
    // Closing deletes the object, so the window has to be created with new and must not be used
    // after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setupUi(this);

    Theme const& theme = *Theme::instance();
    setWindowTitle(qpretty_print(machine_, SessionState(session_.get()), false, false, -1));
    setPalette(theme.palette());
    setFont(theme.fixed_width_font());

    // The side bar: group titles in the prompt colour, contents in the text colour.
    QPalette sidebar_palette = information_panel_palette(false);
    informationContainer->setPalette(sidebar_palette);
    machineName->setPalette(sidebar_palette);
    machineName->setFont(theme.fixed_width_font());
    machineName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    set_panel_look(sidebar_palette, theme.fixed_width_font(), operatorGroupBox, alphabetGroupBox, leavesGroupBox);

    sidebar_palette = information_panel_palette(true);
    leafListWidget->viewport()->setAutoFillBackground(false);
    leafListWidget->setPalette(sidebar_palette);
    leafListWidget->setFont(theme.fixed_width_font());
    for (ScrollingLabel* label : {operatorTextLabel, alphabet}) {
        label->setPalette(sidebar_palette);
        label->setFont(theme.fixed_width_font());
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    auto* close_action = new QAction(tr("Close"), this);
    close_action->setShortcuts(QKeySequence::Close);
    connect(close_action, SIGNAL(triggered()), this, SLOT(close()));
    addAction(close_action);

    // The first model also shows unnamed intermediate machines; set_hide_unknown_machines replaces
    // it when the check box changes.
    model_ = create_machine_structure_model(session_, machine_, false, this);
    treeView->setModel(model_);
    treeView->setFont(theme.fixed_width_font());
    treeView->setPalette(theme.palette());
    // The class names must match the spans that create_item_for_machine writes around the name and
    // the description.
    treeView->setStyleSheet(QStringLiteral("span.machine { color: %1; }\nspan.description { color: %2; }\n")
                                .arg(theme.prompt_color().name(), theme.primary_text_color().name()));
    treeView->setItemsExpandable(true);
    // With stretching off, the only column takes the width of its contents and not that of the
    // view, so long descriptions can be scrolled to.
    treeView->header()->setStretchLastSection(false);
    treeView->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The view does not take ownership of a delegate; delegate_ does, which is why the destructor
    // detaches it first.
    treeView->setItemDelegate(delegate_.get());

    connect(hideUnknownMachinesCheckBox, SIGNAL(stateChanged(int)), this, SLOT(set_hide_unknown_machines(int)));
    // Must follow setModel, which creates the selection model that connect_model listens to.
    connect_model();
    connect(contractAllButton, SIGNAL(clicked()), treeView, SLOT(collapseAll()));
    connect(expandAllButton, SIGNAL(clicked()), treeView, SLOT(expandAll()));

    // The panels already hold their own copies of the palette, so changing it here affects only
    // the age label. That label stays hidden until new_session_created finds the session out of
    // date.
    sidebar_palette.setColor(QPalette::WindowText, theme.error_color());
    sessionAgeLabel->setPalette(sidebar_palette);
    sessionAgeLabel->hide();

    connect(&tracker_, SIGNAL(session_created()), this, SLOT(new_session_created()));
    connect(&tracker_, SIGNAL(shutdown_requested()), this, SLOT(close()));

    // The size the contents ask for, unless a window closed before left its geometry; the geometry is
    // restored after that, since adjusting the size afterwards would undo it.
    adjustSize();
    restore_window_geometry(*this, objectName());
    // The splitter takes its width from the laid-out window.
    layout()->activate();
    // Gives the side bar 200 pixels and the tree the rest: a splitter 900 wide is split into 700
    // and 200.
    splitter->setSizes({splitter->width() - 200, 200});
    treeView->collapseAll();
    // Opens only the top row, so the window starts with the machine and its direct components in
    // view.
    treeView->expand(model_->index(0, 0));
}

MachineStructureWindow::~MachineStructureWindow()
{
    // The tree outlives this destructor's members: it must not keep the delegate.
    treeView->setItemDelegate(nullptr);
}

void MachineStructureWindow::closeEvent(QCloseEvent* event)
{
    // Deletion on close is deferred until after this handler, so the geometry can still be read
    // below. The key is the object name, the same one the constructor restores from.
    QWidget::closeEvent(event);
    save_window_geometry(*this, objectName());
}

void MachineStructureWindow::connect_model()
{
    // These connections belong to the present model and selection model and vanish with them, so
    // this has to run again after each setModel. The slots take only the first index of each
    // signal.
    connect(model_, SIGNAL(dataChanged(QModelIndex, QModelIndex)), delegate_.get(),
            SLOT(invalidate_cache(QModelIndex)));
    connect(treeView->selectionModel(), SIGNAL(currentRowChanged(QModelIndex, QModelIndex)), this,
            SLOT(selection_changed(QModelIndex)));
}

void MachineStructureWindow::selection_changed(QModelIndex const& new_index)
{
    // Without a current row the index is invalid and there is no item, so the side bar is hidden.
    QStandardItem* const item = model_->itemFromIndex(new_index);
    if (item == nullptr) {
        informationContainer->hide();
        return;
    }
    informationContainer->show();

    // Casts back to the type the model stored. The counted pointer holds the machine while the
    // panel is filled; the row itself holds no reference.
    MachinePtr const machine(static_cast<Machine*>(item->data(machine_structure_machine_role).value<void*>()));
    ProcessCompiler::Session const* const printing = session_.get();
    machineName->setText(qpretty_print(machine, printing, true, false, -1));
    alphabet->setText(qpretty_print(machine->alphabet(true), printing, true, false, -1));

    // The session is asked for a process only if it has registered the machine. Otherwise the
    // pointer stays null and the operator box is hidden.
    boost::intrusive_ptr<ProcessCompiler::Process> const process =
        session_->machine_is_registered(machine) ? session_->machine_process(machine) : nullptr;
    if (process != nullptr) {
        QString description =
            qpretty_print(PrettyPrinter::detail::ProcessOperatorDescription{process}, printing, true, false, -1);
        // Removes one trailing line break, which would show as an empty line at the end of the
        // label.
        if (description.endsWith(QLatin1Char('\n')))
            description.chop(1);
        operatorTextLabel->setText(description);
        operatorGroupBox->show();
    } else {
        operatorGroupBox->hide();
    }

    std::vector<MachinePtr> leaves;
    accumulate_leaf_machines(machine, leaves);
    if (leaves.empty()) {
        leavesGroupBox->hide();
    } else {
        leavesGroupBox->show();
        // The list still holds the leaves of the row selected before.
        leafListWidget->clear();
        for (MachinePtr const& leaf : leaves)
            leafListWidget->insertItem(leafListWidget->count(), qpretty_print(leaf, printing, false, false, -1));
    }
    updateGeometry();
}

void MachineStructureWindow::set_hide_unknown_machines(int new_state)
{
    // Has to be read before setModel, since the new model starts with no expanded rows.
    bool const fully_expanded = all_are_expanded(*treeView, model_->index(0, 0), *model_);

    // setModel replaces both objects in the view but deletes neither, so they are kept here to be
    // freed afterwards.
    QStandardItemModel* const old_model = model_;
    QItemSelectionModel* const old_selection = treeView->selectionModel();
    // Only the fully checked state hides machines; any other state shows them.
    model_ = create_machine_structure_model(session_, machine_, new_state == Qt::Checked, this);
    treeView->setModel(model_);
    // The tree keeps neither the old model nor its selection model.
    delete old_selection;
    delete old_model;
    connect_model();

    // Only two layouts carry over: everything open, or just the top row. A partly opened tree
    // falls back to the latter, since its rows may have no counterpart in the new model.
    if (fully_expanded) {
        treeView->expandAll();
    } else {
        treeView->collapseAll();
        treeView->expand(model_->index(0, 0));
    }
}

void MachineStructureWindow::new_session_created()
{
    // An age of 0 needs no notice. The slot runs for each new session, so the text is set afresh
    // as the age changes.
    int const age = tracker_.session_age(*session_);
    if (age == 0)
        return;
    // With this setting on, an outdated window closes instead of showing the label.
    if (close_windows_on_load.value() == Flag::on) {
        close();
        return;
    }
    set_old_session_label(*sessionAgeLabel, age, QStringLiteral("machine was compiled in"));
    sessionAgeLabel->show();
    sessionAgeLabel->update();
    sessionAgeLabel->updateGeometry();
}

} // namespace Corvane::GUI
