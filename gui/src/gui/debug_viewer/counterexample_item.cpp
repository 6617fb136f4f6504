/*
 * Shows one counterexample as a vertical stack of behaviour rows with shared column widths, next
 * to a machine hierarchy and below a title. Division runs on a worker thread and reports back
 * through a queued call, after which the GUI thread creates the root rows. behaviour_items_ holds
 * the rows in display order, parents before their children, and displayed_behaviours_ those placed
 * by the latest layout. Changes to expansion or view options call schedule_resize(), which posts
 * an event; its handler runs resize_layout(), which settles hidden columns, hidden rows and widths
 * in that order. relayout_suppressed_ lets a batch of changes end in one relayout.
 */
#include "gui/debug_viewer/counterexample_item.h"

#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QGraphicsGridLayout>
#include <QGraphicsLinearLayout>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScrollBar>
#include <QtConcurrent/QtConcurrentRun>

#include "core/input/interactive_assertion.h"
#include "core/session_action_tracker.h"
#include "core/theme.h"
#include "gui/debug_viewer/behaviour_item.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"
#include "gui/debug_viewer/machine_hierarchy_item.h"
#include "gui/debug_viewer/machine_name_float.h"
#include "gui/window_settings.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/counterexample.h"
#include "refinement/counterexamples/eliding_behaviour_debug_context.h"
#include "refinement/counterexamples/property_counterexample.h"
#include "refinement/counterexamples/refinement_counterexample.h"
#include "runtime/task.h"

// The macro specialises a Qt template, so it has to stand at global scope, before the
// qRegisterMetaType call that relies on it.
Q_DECLARE_METATYPE(std::vector<Corvane::Behaviour const*>*)

namespace Corvane::GUI {

namespace {

// Trace entries with this value are the ones that can be hidden. Entry 0 is a different case: the
// search for hidden columns passes over a component that has 0 at the index.
constexpr unsigned int tau_event = 1;

bool is_specification_violation(Counterexample::Type type)
{
    // Codes 7 and 8 satisfy neither this test nor the next one, so such a counterexample gets no
    // debug context and start_division() does nothing for it.
    return type >= 1 && type <= 6;
}

bool is_property_violation(Counterexample::Type type)
{
    return type == 9 || type == 10;
}

// Restores the relayout suppression that a scope found when it ends.
class RelayoutSuppression {
public:
    RelayoutSuppression(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    // Putting back the earlier value rather than false makes scopes nest: when an inner scope ends
    // inside an outer one, relayouts stay suppressed until the outer one ends too.
    ~RelayoutSuppression() { flag_ = previous_; }
    // A copy would write the saved value back a second time, at the end of its own life.
    RelayoutSuppression(RelayoutSuppression const&) = delete;
    RelayoutSuppression& operator=(RelayoutSuppression const&) = delete;

private:
    bool& flag_;
    bool previous_;
};

} // namespace

RelayoutEvent::RelayoutEvent() : QEvent(event_type()) {}

QEvent::Type RelayoutEvent::event_type()
{
    // Registered once, on first use, so that every RelayoutEvent carries the same number and
    // event() can recognise it by comparison.
    static QEvent::Type const type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CounterexampleItem::CounterexampleItem(QSharedPointer<InteractiveAssertion> const& assertion,
                                       Counterexample const& counterexample, SessionActionTracker& tracker,
                                       QGraphicsItem* parent)
    : QGraphicsWidget(parent), assertion_(assertion), counterexample_(counterexample), tracker_(tracker)
{
    main_layout_ = new QGraphicsGridLayout();
    behaviours_layout_ = new QGraphicsLinearLayout(Qt::Vertical);
    machine_hierarchy_ = new MachineHierarchyItem(this);
    machine_name_float_ = new MachineNameFloat(this);

    // This is a static setting of Qt, so it changes how invalidation spreads in all graphics
    // layouts of the process, not just the two created here.
    QGraphicsLayout::setInstantInvalidatePropagation(true);
    qRegisterMetaType<BehaviourItem*>("BehaviourItem*");
    qRegisterMetaType<std::vector<Behaviour const*>*>("std::vector<const Behaviour*>*");

    behaviours_layout_->setSpacing(0);
    behaviours_layout_->setContentsMargins(0, 0, 0, 0);
    main_layout_->setSpacing(0);
    main_layout_->setContentsMargins(10, 10, 10, 10);
    // Grid plan: the title spans both columns of row 0, the hierarchy and the rows share row 1,
    // and row 2 stays free for the old session warning.
    main_layout_->addItem(machine_hierarchy_, 1, 0, 1, 1);
    main_layout_->addItem(behaviours_layout_, 1, 1, 1, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setLayout(main_layout_);
    column_count_ = 0;

    // Sibling items have a z value of 0 by default, so the float is painted over the rows it
    // covers while the view is scrolled.
    machine_name_float_->setZValue(1000);

    Theme const* theme = Theme::instance();
    title_ = new ExtendedGraphicsTextItem(this);
    QFont font = theme->fixed_width_font();
    // The font is a copy, so the theme keeps its own size. The product is cut to a whole number:
    // 11 points become 17, not 17.6.
    font.setPointSize(static_cast<int>(font.pointSize() * 1.6));
    title_->setFont(font);
    title_->setMaximumCharacters(-1);
    title_->setText(counterexample_title(), QString());
    title_->setPen(QPen(theme->error_color()));
    title_->setBrush(QBrush(theme->error_color(), Qt::SolidPattern));
    main_layout_->addItem(title_, 0, 0, 1, 2, Qt::AlignCenter);

    connect(&tracker_, SIGNAL(session_created()), this, SLOT(new_session_created()));

    Counterexample::Type const type = counterexample_.type();
    if (debug_context_factory()) {
        if (is_specification_violation(type) || is_property_violation(type))
            debug_context_ = debug_context_factory()(counterexample_);
        // An installed factory replaces the built-in choice completely: the code below is not
        // tried even if the factory gave no context.
        return;
    }
    // The type code names the class; a code that does not match its class gets no context rather than a
    // wrong cast.
    if (is_specification_violation(type)) {
        if (auto const* violation = dynamic_cast<SpecificationViolationCounterexample const*>(&counterexample_))
            debug_context_ = std::make_unique<ElidingBehaviourDebugContext>(*violation);
    } else if (is_property_violation(type)) {
        if (auto const* property = dynamic_cast<PropertyCounterexample const*>(&counterexample_))
            debug_context_ = std::make_unique<ElidingBehaviourDebugContext>(*property);
    }
}

CounterexampleItem::~CounterexampleItem() = default;

CounterexampleItem::DebugContextFactory& CounterexampleItem::debug_context_factory()
{
    // Callers install a factory by assigning through the returned reference. It is read in the
    // constructor, so a later assignment has no effect on items that already exist.
    static DebugContextFactory factory;
    return factory;
}

// Starts the division on a pool thread and returns at once. Without a debug context it returns
// silently: no signal is emitted and no rows appear.
void CounterexampleItem::start_division()
{
    if (!debug_context_)
        return;
    // The canceller is reset before it is registered, so a cancellation left from an earlier run
    // cannot end this one. Registration comes before the worker starts, so that it precedes the
    // unregistering in divide_finished().
    canceller_.reset();
    dividing_ = true;
    tracker_.register_action(canceller_, true);
    QtConcurrent::run(this, &CounterexampleItem::do_background_division);
}

// Runs on the worker thread. It uses debug_context_ and writes alphabet_ without a lock, so the
// GUI thread has to leave both alone until divide_finished() has been called.
void CounterexampleItem::do_background_division()
{
    Q_EMIT behaviour_divide_start();
    bool success = false;
    // Whatever the division throws ends it as unsuccessful: the result must always reach the GUI thread,
    // which waits for it before the item may go.
    try {
        AutoFinishingTask task(new Corvane::Task("Dividing Behaviours", nullptr, false));
        // divide_all() runs only if initialise() succeeded. Both get the same canceller, so one
        // cancel request reaches whichever step is running.
        success = debug_context_->initialise(task.task(), &canceller_) &&
                  debug_context_->divide_all(task.task(), &canceller_);
        if (success)
            alphabet_ = debug_context_->full_alphabet();
    } catch (...) {
        success = false;
    }
    // The queued call moves the result to the item's own thread, where graphics items may be
    // created. The slot is found by its name at run time, so renaming it means changing this
    // string too.
    QMetaObject::invokeMethod(this, "divide_finished", Qt::QueuedConnection, Q_ARG(bool, success));
}

void CounterexampleItem::divide_finished(bool successful)
{
    dividing_ = false;
    if (successful) {
        // Success implies that debug_context_ is set. The rows keep references to these
        // behaviours, not copies, so the behaviours must outlive the rows. An empty result creates
        // no row, and roots after the second are ignored.
        std::vector<Behaviour const*> const roots = debug_context_->root_behaviours();
        if (roots.size() == 1) {
            behaviour_items_.append(new BehaviourItem(*roots[0], QString(), this, nullptr));
        } else if (roots.size() >= 2) {
            // A determinism counterexample compares two behaviours of equal standing, so its rows
            // are numbered instead of being called specification and implementation.
            bool const determinism = counterexample_.type() == 4;
            behaviour_items_.append(new BehaviourItem(
                *roots[0], determinism ? QStringLiteral("First Behaviour") : QStringLiteral("Specification Behaviour"),
                this, nullptr));
            behaviour_items_.append(new BehaviourItem(
                *roots[1],
                determinism ? QStringLiteral("Second Behaviour") : QStringLiteral("Implementation Behaviour"), this,
                nullptr));
        }
        schedule_resize();
    }
    Q_EMIT behaviour_divide_finished(successful);
    tracker_.unregister_action(canceller_);
}

QString CounterexampleItem::counterexample_title() const
{
    switch (counterexample_.type()) {
    case 2:
        return QStringLiteral("Trace Counterexample");
    case 3:
        return QStringLiteral("Acceptance Counterexample");
    case 4:
        return QStringLiteral("Determinism Counterexample");
    // Codes 5 and 9 share a title: the first lies in the specification range, the second is a
    // property violation.
    case 5:
    case 9:
        return QStringLiteral("Divergence Counterexample");
    case 10:
        return QStringLiteral("Deadlock Counterexample");
    default:
        return QStringLiteral("Unknown Counterexample");
    }
}

void CounterexampleItem::insert_new_behaviour_children(BehaviourItem* row)
{
    // Children go directly behind their row: if A in the list A, B gets a1 and a2, the list
    // becomes A, a1, a2, B. Call this once per row, since a second call would insert the same
    // children again.
    int position = behaviour_items_.indexOf(row) + 1;
    for (BehaviourItem* child : row->sub_behaviours())
        behaviour_items_.insert(position++, child);
}

void CounterexampleItem::set_children_expanded(BehaviourItem* row, bool expanded)
{
    {
        RelayoutSuppression suppression(relayout_suppressed_);
        row->set_children_visible(expanded);
    }
    // This has to follow the inner scope, because schedule_resize() drops requests while relayouts
    // are suppressed. Inside an outer suppression it posts nothing, and the outer caller schedules
    // the relayout.
    schedule_resize();
}

void CounterexampleItem::set_all_expanded(bool expanded)
{
    // Loops over a copy of the list, so that rows inserted into behaviour_items_ on the way cannot
    // disturb the iteration.
    for (BehaviourItem* row : QList<BehaviourItem*>(behaviour_items_))
        row->set_children_visible(expanded);
}

void CounterexampleItem::expand_all()
{
    {
        RelayoutSuppression suppression(relayout_suppressed_);
        std::vector<BehaviourItem*> stack;
        for (BehaviourItem* row : behaviour_items_)
            if (!row->parent_item())
                stack.push_back(row);
        // The stack hands out its last entry first, so roots and children are pushed in reverse.
        // Roots A and B, with a1 and a2 under A, are visited as A, a1, a2, B.
        std::reverse(stack.begin(), stack.end());
        while (!stack.empty()) {
            BehaviourItem* row = stack.back();
            stack.pop_back();
            // Must come before sub_behaviours() is read, since a row may create its children only
            // when it is expanded. Rows made here are reached through their parent, not through
            // the list walked above.
            row->ensure_expanded();
            QList<BehaviourItem*> const& children = row->sub_behaviours();
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                stack.push_back(*it);
        }
        set_all_expanded(true);
    }
    schedule_resize();
}

void CounterexampleItem::contract_all()
{
    {
        RelayoutSuppression suppression(relayout_suppressed_);
        set_all_expanded(false);
    }
    schedule_resize();
}

void CounterexampleItem::set_hide_inactive_components(bool hide)
{
    hide_inactive_components_ = hide;
    schedule_resize();
}

void CounterexampleItem::set_view_taus(bool view_taus)
{
    view_taus_ = view_taus;
    {
        RelayoutSuppression suppression(relayout_suppressed_);
        // Slots that run directly on this signal may ask for a relayout; those requests are
        // dropped in favour of the single one posted below.
        Q_EMIT view_taus_changed(view_taus);
    }
    schedule_resize();
}

void CounterexampleItem::set_event_set_mode(EventSetMode mode)
{
    event_set_mode_ = mode;
    Q_EMIT event_set_mode_changed(mode);
    schedule_resize();
}

namespace {

// A drawn position converted to a trace index: every hidden column at or before it shifts it right.
int to_trace_index(int drawn, QList<unsigned int> const& hidden_columns)
{
    // Needs the hidden columns in ascending order, as recalculate_hidden_columns() builds them.
    // With columns 0 and 2 hidden, drawn position 1 first becomes 2, which now reaches the second
    // hidden column and becomes 3.
    int index = drawn;
    for (unsigned int hidden : hidden_columns)
        if (index >= static_cast<int>(hidden))
            ++index;
    return index;
}

} // namespace

void CounterexampleItem::set_selected_event_cell(BehaviourItem* row, unsigned int cell)
{
    selected_row_ = row;
    visible_selected_cell_ = static_cast<int>(cell);
    selected_event_ = to_trace_index(visible_selected_cell_, hidden_columns_);
    // Either an event or a node is selected, not both: each setter puts the other pair of indices
    // to -1 before it emits the signal.
    selected_node_ = -1;
    visible_selected_node_ = -1;
    Q_EMIT selection_changed();
}

void CounterexampleItem::set_selected_node(BehaviourItem* row, unsigned int node)
{
    selected_row_ = row;
    visible_selected_node_ = static_cast<int>(node);
    selected_node_ = to_trace_index(visible_selected_node_, hidden_columns_);
    selected_event_ = -1;
    visible_selected_cell_ = -1;
    Q_EMIT selection_changed();
}

void CounterexampleItem::schedule_resize()
{
    // Posting defers the work until control returns to the event loop, so callers may go on
    // changing state after the call. The event queue takes ownership of the event.
    if (!relayout_suppressed_)
        QCoreApplication::postEvent(this, new RelayoutEvent());
}

std::shared_ptr<ProcessCompiler::Session> const& CounterexampleItem::session() const
{
    return assertion_->session();
}

bool CounterexampleItem::event(QEvent* event)
{
    if (event->type() == RelayoutEvent::event_type()) {
        // The flag is tested again because it may have been set after the event was posted. Such
        // an event is consumed without a relayout, so whoever suppresses must schedule one
        // afterwards.
        if (!relayout_suppressed_)
            resize_layout();
        return true;
    }
    return QGraphicsWidget::event(event);
}

QVariant CounterexampleItem::itemChange(QGraphicsItem::GraphicsItemChange change, QVariant const& value)
{
    if (change == QGraphicsItem::ItemSceneHasChanged) {
        auto* new_scene = value.value<QGraphicsScene*>();
        // The float follows the first view of the scene, so the view has to be attached before
        // this item is added for the connection to be made.
        if (new_scene && !new_scene->views().isEmpty())
            connect(new_scene->views().first()->horizontalScrollBar(), SIGNAL(valueChanged(int)), this,
                    SLOT(relayout_machine_float()));
    }
    if (change == QGraphicsItem::ItemVisibleHasChanged && value.toBool())
        relayout_machine_float();
    return QGraphicsWidget::itemChange(change, value);
}

void CounterexampleItem::resize_layout()
{
    ++resize_layout_count_;
    {
        RelayoutSuppression suppression(relayout_suppressed_);
        displayed_behaviours_.clear();
        // Going backwards keeps the remaining indices valid. removeAt() does not delete the rows;
        // they stay child items of this one and are added again below if visible.
        for (int i = behaviours_layout_->count() - 1; i >= 0; --i)
            behaviours_layout_->removeAt(i);

        // One column more than the first row has events: a trace of three events gives four
        // columns. With no rows the count is 1, which also switches off the search for hidden
        // columns.
        column_count_ = behaviour_items_.isEmpty()
                            ? 1
                            : static_cast<int>(behaviour_items_.first()->behaviour().trace().size()) + 1;
        // Rebuilds every row, so it has to run before the widths are measured. Row visibility must
        // be settled next, because the loop below places only visible rows.
        recalculate_hidden_columns();
        recalculate_hidden_rows();

        for (BehaviourItem* row : behaviour_items_) {
            if (row->isVisible()) {
                displayed_behaviours_.append(row);
                behaviours_layout_->addItem(row);
            }
        }
        recompute_column_widths();

        behaviours_layout_->updateGeometry();
        adjustSize();
        machine_hierarchy_->relayout();
        machine_name_float_->relayout();
        behaviours_layout_->updateGeometry();
        adjustSize();
    }
    if (QGraphicsScene* current_scene = scene()) {
        // The rectangle a scene works out for itself grows but does not shrink, so it is set
        // explicitly from the visible items. Otherwise the scroll range would stay large after
        // rows are contracted.
        QRectF bounds;
        QList<QGraphicsItem*> const all = current_scene->items(Qt::AscendingOrder);
        for (QGraphicsItem* item : all)
            if (item->isVisible())
                bounds |= item->sceneBoundingRect();
        current_scene->setSceneRect(bounds);
        relayout_machine_float();
    }
}

void CounterexampleItem::recalculate_hidden_columns()
{
    hidden_columns_.clear();
    if (!view_taus_ && column_count_ != 1) {
        // The first two root rows of the list decide; a refinement counterexample's SPEC row is
        // never divided, so for the counterexamples of this program these are all its root rows.
        QList<BehaviourItem*> roots;
        for (BehaviourItem* row : behaviour_items_) {
            if (roots.size() == 2)
                break;
            if (!row->parent_item())
                roots.append(row);
        }
        // The extra last column is left out and so stays visible. For a collapsed root with trace
        // 1, 7, 1 the count is 4, i runs from 0 to 2, and columns 0 and 2 are hidden. One root is
        // enough to hide a column for all rows.
        for (int i = 0; i <= column_count_ - 2; ++i) {
            bool hidden = false;
            for (BehaviourItem* root : roots) {
                BehaviourItem const* row = root;
                while (true) {
                    std::vector<unsigned int> const& trace = row->behaviour().trace();
                    if (static_cast<std::size_t>(i) >= trace.size() || trace[i] != tau_event)
                        break;
                    // A collapsed row offers nothing below it to explain the tau, so the column
                    // goes. In an expanded row the first child with a non-zero entry decides: an
                    // entry of 5 keeps the column, another tau continues the walk in that child.
                    if (!row->children_displayed()) {
                        hidden = true;
                        break;
                    }
                    BehaviourItem const* next = nullptr;
                    for (BehaviourItem const* child : row->sub_behaviours()) {
                        std::vector<unsigned int> const& child_trace = child->behaviour().trace();
                        if (static_cast<std::size_t>(i) < child_trace.size() && child_trace[i] != 0) {
                            next = child;
                            break;
                        }
                    }
                    if (!next) {
                        hidden = true;
                        break;
                    }
                    row = next;
                }
                if (hidden)
                    break;
            }
            if (hidden)
                hidden_columns_.append(static_cast<unsigned int>(i));
        }
    }
    for (BehaviourItem* row : behaviour_items_)
        row->sync_with_behaviour();
}

void CounterexampleItem::recalculate_hidden_rows()
{
    for (BehaviourItem* row : behaviour_items_) {
        BehaviourItem* parent_row = row->parent_item();
        // Root rows and active rows keep the visibility they already have. As parents precede
        // children in the list, a parent's visibility is settled before its children consult it.
        if (!parent_row || !row->is_inactive())
            continue;
        row->setVisible(!hide_inactive_components_ && parent_row->isVisible() && parent_row->children_displayed());
    }
}

void CounterexampleItem::recompute_column_widths()
{
    QList<double> widths;
    for (int j = 0; j < column_count_; ++j)
        widths.append(0.0);
    // Each column gets the largest width that a displayed row asks for: rows needing 20, 35 and
    // 28, 30 both receive 28, 35. This keeps equal trace positions aligned from row to row.
    for (BehaviourItem* row : displayed_behaviours_)
        for (int j = 0; j < column_count_; ++j)
            widths[j] = std::max(widths[j], row->required_column_size(static_cast<unsigned int>(j)));
    for (BehaviourItem* row : displayed_behaviours_)
        row->column_widths_changed(widths);
}

void CounterexampleItem::relayout_machine_float()
{
    // The window shows one counterexample at a time: a hidden one catches up when it is shown.
    QGraphicsScene* current_scene = scene();
    if (!current_scene || current_scene->views().isEmpty() || !isVisible())
        return;
    QGraphicsView* view = current_scene->views().first();
    double const x = view->mapToScene(QPoint(0, 0)).x();
    double const c = machine_hierarchy_->mapToScene(QPointF(machine_hierarchy_->machine_name_column_start(), 0)).x();
    // Both values are scene coordinates: the left edge of the view and the start of the name
    // column. The float appears once the view has scrolled past that start, and its position is
    // converted because a child is placed in its parent's coordinates.
    if (x > c) {
        machine_name_float_->show();
        machine_name_float_->setPos(mapFromScene(QPointF(x, 0)).x(), 0);
    } else {
        machine_name_float_->hide();
    }
    // Moving or showing the float repaints its old and new places; the rest of the view scrolls by itself.
}

void CounterexampleItem::new_session_created()
{
    int const age = tracker_.session_age(*session());
    if (age == 0)
        return;
    // The warning item is created once; later sessions just change its text.
    if (!warning_) {
        Theme const* theme = Theme::instance();
        warning_ = new ExtendedGraphicsTextItem(this);
        QFont font = theme->fixed_width_font();
        font.setPointSize(static_cast<int>(font.pointSize() * 1.2));
        warning_->setFont(font);
        warning_->setMaximumCharacters(-1);
        warning_->setPen(QPen(theme->warning_color()));
        warning_->setBrush(QBrush(theme->warning_color(), Qt::SolidPattern));
        main_layout_->setRowSpacing(1, 20);
        main_layout_->addItem(warning_, 2, 0, 1, 2, Qt::AlignCenter);
        // The relayout is posted, not run here, so by the time it happens the text set below is in
        // place and is included in the layout.
        schedule_resize();
    }
    warning_->setText(old_session_warning_text(age), QString());
    warning_->update();
}

} // namespace Corvane::GUI
