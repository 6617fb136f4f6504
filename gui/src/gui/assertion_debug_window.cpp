/*
 * Builds and runs the window that shows a failed assertion's counterexamples. The constructor
 * makes one item per counterexample, starts its division and counts it; the items report back
 * through queued signals, and the count decides when the window may close. Choosing an entry in
 * the selector swaps the current item, whose selection then fills the sidebar panels. View
 * settings go to every item, so they still hold after a switch, while the expand and contract
 * buttons act on the current item alone.
 */
#include "gui/assertion_debug_window.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QPalette>

#include "core/input/interactive_assertion.h"
#include "core/session_action_tracker.h"
#include "core/theme.h"
#include "gui/debug_viewer/behaviour_event_information_widget.h"
#include "gui/debug_viewer/behaviour_information_widget.h"
#include "gui/debug_viewer/behaviour_item.h"
#include "gui/debug_viewer/counterexample_item.h"
#include "gui/debug_viewer/extended_graphics_scene.h"
#include "gui/widgets/information_panel_palette.h"
#include "gui/widgets/maps_style_view.h"
#include "gui/widgets/node_information_widget.h"
#include "gui/widgets/progress_spinner.h"
#include "gui/widgets/zoom_slider.h"
#include "gui/window_settings.h"
#include "lts/machine.h"
#include "lts/node.h"
#include "refinement/assertion.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/behaviour_debug_context.h"
#include "refinement/counterexamples/counterexample.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_counterexample.h"

namespace Corvane::GUI {

Option<Flag> const close_windows_on_load = Options::add_option<Flag>(
    "gui.close_windows_on_load", Flag::off, "If true, closes all existing windows when reload/load is executed.",
    {Flag::on, Flag::off}, Options::Validator(), false, false);

namespace {

// The size the window opens at, where the screen holds it, and the sidebar's width at the least.
constexpr int opening_width = 1400;
constexpr int opening_height = 720;
constexpr int smallest_sidebar_width = 200;

// The length shown in the selector: the trace of SPEC's behaviour in a refinement
// counterexample, of the behaviour of a property counterexample, else 0.
std::size_t counterexample_length(Counterexample const& counterexample)
{
    Counterexample::Type const type = counterexample.type();
    // The type picks the class to try. A type outside both groups, or one whose cast fails, ends
    // at the 0 below.
    if (type >= 1 && type <= 6) {
        if (auto const* violation = dynamic_cast<SpecificationViolationCounterexample const*>(&counterexample))
            return violation->specification_behaviour().trace().size();
    } else if (type == 9 || type == 10) {
        if (auto const* property = dynamic_cast<PropertyCounterexample const*>(&counterexample))
            return property->behaviour().trace().size();
    }
    return 0;
}

} // namespace

AssertionDebugWindow::AssertionDebugWindow(QSharedPointer<InteractiveAssertion> const& assertion,
                                           SessionActionTracker& tracker, QWidget* parent)
    : QWidget(parent), assertion_(assertion), tracker_(tracker)
{
    // An accepted close deletes the window, so closeEvent must refuse the close for as long as a
    // division runs.
    setAttribute(Qt::WA_DeleteOnClose);
    ui_.setupUi(this);
    setWindowTitle(assertion_->description());

    auto* close_action = new QAction(QStringLiteral("Close"), this);
    close_action->setShortcut(QKeySequence::Close);
    connect(close_action, SIGNAL(triggered()), this, SLOT(close()));
    // The shortcut works only once the action is added to a widget; being its child is not enough.
    addAction(close_action);

    Theme const* theme = Theme::instance();
    auto* scene = new ExtendedGraphicsScene(ui_.swimLaneGraph);
    ui_.swimLaneGraph->setScene(scene);
    ui_.swimLaneGraph->setBackgroundBrush(QBrush(theme->base_color(), Qt::SolidPattern));
    ui_.swimLaneGraph->setAttribute(Qt::WA_MouseTracking);
    // The scene's texts are in the console's font: a fit never draws them smaller, the view scrolls.
    ui_.swimLaneGraph->setSmallestFitScale(1.0);

    ui_.sidebar->setPalette(information_panel_palette(false));

    QFont title_font = theme->standard_font();
    title_font.setPointSize(16);
    ui_.selectedBehaviourTitle->setFont(title_font);
    ui_.selectedNode->setFont(title_font);
    ui_.selectedEvent->setFont(title_font);
    QFont hint_font = theme->standard_font();
    hint_font.setPointSize(13);
    ui_.selectionHintLabel->setFont(hint_font);

    spinner_ = new ProgressSpinner(this);
    spinner_->setFadeParent(true);
    spinner_->setMessageWithEllipsis(QStringLiteral("Dividing"));

    connect(ui_.counterexampleComboBox, SIGNAL(currentIndexChanged(int)), this, SLOT(counterexample_index_change(int)));
    connect(ui_.zoomSlider, SIGNAL(actionTriggered(int)), this, SLOT(zoom_slider_changed()));
    connect(ui_.eventSetButtonGroup, SIGNAL(buttonClicked(QAbstractButton*)), this, SLOT(event_set_mode_changed()));
    connect(ui_.hideInactiveCheckBox, SIGNAL(stateChanged(int)), this, SLOT(set_hide_inactive_components(int)));
    connect(ui_.viewTausCheckBox, SIGNAL(stateChanged(int)), this, SLOT(set_view_taus(int)));
    connect(ui_.swimLaneGraph, SIGNAL(scale_factor_changed()), this, SLOT(update_slider()));
    connect(spinner_, SIGNAL(cancelled()), this, SLOT(cancelled()));
    connect(&tracker_, SIGNAL(shutdown_requested()), this, SLOT(close()));
    connect(&tracker_, SIGNAL(session_created()), this, SLOT(new_session_created()));

    // The selector measures its entries as they come, so that the window can give it their width.
    ui_.counterexampleComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    boost::intrusive_ptr<Assertion> const engine_assertion = assertion_->refinement_assertion();
    if (engine_assertion) {
        for (auto const& counterexample : engine_assertion->counterexamples()) {
            auto* item = new CounterexampleItem(assertion_, *counterexample, tracker_, nullptr);
            // Queued, so that no notification is handled inside start_division. A finish handled
            // before the increment below would be clamped at 0, and the count would then stay one
            // too high and block every close.
            connect(item, SIGNAL(behaviour_divide_start()), this, SLOT(divide_started()), Qt::QueuedConnection);
            connect(item, SIGNAL(behaviour_divide_finished(bool)), this, SLOT(divide_finished(bool)),
                    Qt::QueuedConnection);
            // The item must be in the list before its entry is added: the first entry of an empty
            // combo box becomes current at once, and counterexample_index_change(0) then reads
            // items_[0].
            items_.append(item);
            scene->addItem(item);
            // All items share one scene, so each stays hidden until it is made current.
            item->hide();
            ui_.counterexampleComboBox->addItem(QStringLiteral("%1 (Length %2)")
                                                    .arg(item->counterexample_title())
                                                    .arg(counterexample_length(*counterexample)));
            item->start_division();
            // Counted as soon as it starts, not when its queued start notification arrives: a close in
            // between must wait for the worker too.
            if (item->dividing())
                ++running_divisions_;
        }
    }

    // The first entry may already have become current before its division began. Running the
    // change again starts the spinner for a division that is now under way.
    if (!items_.isEmpty())
        counterexample_index_change(0);
    adjustSize();
    update_slider();
    // Behaviours run wide: the window opens as wide as the screen allows, up to a limit, and the sidebar
    // as wide as its texts need; the selector always shows its entries whole.
    // Measured as shown: in the fonts and with the metrics of the style.
    ensurePolished();
    ui_.counterexampleComboBox->setMinimumWidth(ui_.counterexampleComboBox->sizeHint().width());
    place_on_screen(*this, QSize(opening_width, opening_height));
    // With a window 1400 wide, a handle of 5 and a sidebar hint of 260, the view gets 1135 and the
    // sidebar 260; a hint of 150 would be raised to 200.
    int const sidebar = std::max(smallest_sidebar_width, ui_.sidebar->minimumSizeHint().width());
    // The splitter fills the window (no margins); its own width follows at the next layout.
    ui_.splitter->setSizes({width() - ui_.splitter->handleWidth() - sidebar, sidebar});
}

AssertionDebugWindow::~AssertionDebugWindow() = default;

// Makes one item current. It may be called again for the item already shown, since the old button
// connections are dropped first and the selection signal is connected once per item.
void AssertionDebugWindow::counterexample_index_change(int index)
{
    // A combo box reports -1 when it has no current entry.
    if (index < 0 || index >= items_.size())
        return;
    // Without the disconnects the buttons would go on acting on hidden items, and an item chosen
    // twice would get each click twice.
    if (current_item_) {
        disconnect(ui_.expandAllButton, nullptr, current_item_, nullptr);
        disconnect(ui_.contractAllButton, nullptr, current_item_, nullptr);
        current_item_->hide();
    }
    current_item_ = items_[index];
    current_item_->show();
    current_item_->schedule_resize();
    spinner_->setAllowCancel(current_item_->canceller());
    connect(ui_.expandAllButton, SIGNAL(clicked()), current_item_, SLOT(expand_all()));
    connect(ui_.contractAllButton, SIGNAL(clicked()), current_item_, SLOT(contract_all()));
    // This connection outlives a switch, so the list prevents a second one, which would run the
    // slot twice per change. A signal from a hidden item does no harm, as the slot reads the
    // current item.
    if (!connected_items_.contains(current_item_)) {
        connected_items_.append(current_item_);
        connect(current_item_, SIGNAL(selection_changed()), this, SLOT(selection_changed()));
    }
    if (current_item_->dividing())
        spinner_->start();
    selection_changed();
}

// Reads the whole selection afresh from the current item, so it serves both a changed selection
// and a changed item.
void AssertionDebugWindow::selection_changed()
{
    if (!current_item_)
        return;
    BehaviourItem const* row = current_item_->selected_row();
    Behaviour const* behaviour = row ? &row->behaviour() : nullptr;
    int const event = current_item_->selected_event();
    int const node = current_item_->selected_node();

    ui_.behaviourInformation->setVisible(row != nullptr);
    ui_.selectedBehaviourTitle->setVisible(ui_.behaviourInformation->isVisible());
    ui_.selectionHintLabel->setVisible(row == nullptr);
    // The range test guards the indexing of the node path further down: with a path of 4 nodes, 0
    // to 3 pass, while -1 and 4 count as no node.
    bool const node_selected = behaviour && node >= 0 && static_cast<std::size_t>(node) < behaviour->node_path().size();
    ui_.nodeInformation->setVisible(node_selected);
    ui_.selectedNode->setVisible(ui_.nodeInformation->isVisible());
    // The tests run left to right, so the trace is read only at a valid index. An entry of 0 there
    // counts as no event and hides the panel.
    bool const event_selected = behaviour && event >= 0 && static_cast<std::size_t>(event) < behaviour->trace().size() &&
                                behaviour->trace()[event] != 0;
    ui_.eventInformation->setVisible(event_selected);
    ui_.selectedEvent->setVisible(ui_.eventInformation->isVisible());

    std::shared_ptr<ProcessCompiler::Session> const& session = assertion_->session();
    // The behaviour and node panels are set on every change, even while hidden, with null standing
    // for whatever is not selected.
    ui_.behaviourInformation->set_behaviour(session, tracker_, behaviour);
    // Without a debug context (a counterexample that is not divided) no row can be selected.
    if (BehaviourDebugContext const* context = current_item_->debug_context())
        ui_.eventInformation->set_behaviour_event(session, *context, event >= 0 ? behaviour : nullptr,
                                                  static_cast<unsigned int>(event));
    boost::intrusive_ptr<Machine> machine = behaviour ? behaviour->machine() : nullptr;
    Node const* selected = node_selected ? behaviour->node_path()[node].get() : nullptr;
    ui_.nodeInformation->set_node(session, tracker_, machine, selected, behaviour);
    // Panels that appear or vanish change the room the sidebar needs; this makes the layout around
    // it ask again.
    ui_.sidebar->updateGeometry();
}

void AssertionDebugWindow::event_set_mode_changed()
{
    // Any state other than a checked acceptances button, including no checked button, means
    // maximal refusals.
    CounterexampleItem::EventSetMode const mode = ui_.eventSetButtonGroup->checkedButton() == ui_.acceptancesRadioButton
                                                      ? CounterexampleItem::minimal_acceptances
                                                      : CounterexampleItem::maximal_refusals;
    for (CounterexampleItem* item : items_)
        item->set_event_set_mode(mode);
}

void AssertionDebugWindow::set_hide_inactive_components(int state)
{
    // A partially checked box counts as off.
    for (CounterexampleItem* item : items_)
        item->set_hide_inactive_components(state == Qt::Checked);
}

void AssertionDebugWindow::set_view_taus(int state)
{
    for (CounterexampleItem* item : items_)
        item->set_view_taus(state == Qt::Checked);
}

// The slider-to-view half of the zoom; update_slider is the other half. It hangs on
// actionTriggered, which a Qt slider emits for user actions but not for a plain setValue.
void AssertionDebugWindow::zoom_slider_changed()
{
    apply_zoom_slider(*ui_.zoomSlider, *ui_.swimLaneGraph);
}

void AssertionDebugWindow::update_slider()
{
    // While the current item is being divided, the slider keeps its position and the view's scale
    // is not capped.
    if (current_item_ && current_item_->dividing())
        return;
    auto const [sx, sy] = ui_.swimLaneGraph->scaleFactor();
    // Caps each axis at 2 on its own: a scale of 4 is multiplied by 0.5, and one of 1.5 by 1. The
    // tests for values above 0 keep the divisions valid.
    if ((sx > 2 || sy > 2) && sx > 0 && sy > 0) {
        ui_.swimLaneGraph->scale(std::min(sx, 2.0) / sx, std::min(sy, 2.0) / sy);
    }
    // sx still holds the scale from before the cap, so it is limited again here.
    follow_view_zoom(*ui_.zoomSlider, std::min(sx, 2.0));
}

void AssertionDebugWindow::divide_started()
{
    // Several items may divide at once; the spinner follows the one on show.
    if (sender() == current_item_)
        spinner_->startAfterDelay(0.3);
}

void AssertionDebugWindow::divide_finished(bool successful)
{
    if (sender() == current_item_)
        spinner_->stop();
    // Every item's finish is counted, shown or not.
    running_divisions_ = std::max(0, running_divisions_ - 1);
    // If one of three divisions fails, the count is 2 and close() reaches closeEvent, which
    // cancels the rest and refuses. When the last of them ends, the count is 0 with the cancel
    // flag set, and this line closes the window.
    if ((running_divisions_ == 0 && cancel_requested_) || !successful)
        close();
}

// Cancels the divisions of all items, not just the one on show. It only asks them to stop: the
// window closes later, from divide_finished, when the count reaches 0.
void AssertionDebugWindow::cancelled()
{
    for (CounterexampleItem* item : items_)
        item->canceller()->cancel();
    cancel_requested_ = true;
}

void AssertionDebugWindow::closeEvent(QCloseEvent* event)
{
    if (running_divisions_ == 0) {
        QWidget::closeEvent(event);
        return;
    }
    // Set so that the last divide_finished repeats the close refused here.
    cancel_requested_ = true;
    spinner_->setMessageWithEllipsis(QStringLiteral("Cancelling"));
    spinner_->start();
    cancelled();
    // An ignored close event leaves the window open and therefore undeleted, so the items outlive
    // their running divisions.
    event->ignore();
}

void AssertionDebugWindow::new_session_created()
{
    // An age of 0 keeps the window open whatever the option says. The close goes through
    // closeEvent, so running divisions still delay it.
    if (tracker_.session_age(*assertion_->session()) != 0 && Options::value(close_windows_on_load) == Flag::on)
        close();
}

} // namespace Corvane::GUI
