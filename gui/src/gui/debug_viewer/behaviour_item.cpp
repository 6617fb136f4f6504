/*
 * Draws one behaviour of a counterexample as a row of nodes for states and edges for events,
 * ending in an error item that shows how it finishes. The constructor makes no nodes or edges:
 * sync_with_behaviour matches them to the trace without its hidden columns, required_column_size
 * reports the width each column needs, and column_widths_changed places everything at the widths
 * it is handed. Rows form a tree through parent_row_ and sub_behaviours_, filled on first
 * expansion. Selection and hidden columns are read from the CounterexampleItem, which also
 * receives the clicks; hovering is tracked in the row itself.
 */
#include "gui/debug_viewer/behaviour_item.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QMenu>
#include <QPainter>

#include "core/pretty_print.h"
#include "core/theme.h"
#include "gui/debug_viewer/counterexample_item.h"
#include "gui/debug_viewer/error_items/behaviour_error_item.h"
#include "gui/debug_viewer/error_items/specification_explanation_behaviour_error_item.h"
#include "gui/debug_viewer/graph_edge_item.h"
#include "gui/debug_viewer/graph_edge_item_label.h"
#include "gui/debug_viewer/graph_node_item.h"
#include "lts/machine.h"
#include "lts/node.h"
#include "refinement/counterexamples/behaviour.h"
#include "refinement/counterexamples/counterexample.h"
#include "refinement/counterexamples/refinement_counterexample.h"
#include "sessions/session.h"

namespace Corvane::GUI {

namespace {

QString event_text(unsigned int event, ProcessCompiler::Session const* session)
{
    return qpretty_print<SessionState>(PrettyPrinter::detail::Event{event}, session, false, false, -1);
}

// How many node path entries the earlier sections of a segmented behaviour take.
unsigned int prior_node_entries(Behaviour const& behaviour)
{
    if (behaviour.type() != Behaviour::Type::segmented)
        return 0;
    // Sections count by node path, not by trace: two earlier sections with paths of 3 and 4
    // entries give 7. The last section is left out.
    unsigned int total = 0;
    for (auto const& section : static_cast<SegmentedBehaviour const&>(behaviour).prior_sections())
        total += static_cast<unsigned int>(section->node_path().size());
    return total;
}

} // namespace

BehaviourItem::BehaviourItem(Behaviour const& behaviour, QString const& title, CounterexampleItem* counterexample_item,
                             BehaviourItem* parent_row)
    : QGraphicsObject(counterexample_item), counterexample_(counterexample_item), behaviour_(behaviour),
      title_(title), parent_row_(parent_row)
{
    // One column per event and a final one for the error item, so a trace of 3 events starts with
    // 4 columns. sync_with_behaviour later subtracts the hidden ones.
    drawn_column_count_ = static_cast<unsigned int>(behaviour_.trace().size()) + 1;

    std::shared_ptr<ProcessCompiler::Session> const& session = counterexample_->session();
    boost::intrusive_ptr<Machine> const& machine = behaviour_.machine();
    // "Unknown" covers both a missing session and an unregistered machine. A registered machine
    // without a process or a name leaves machine_name_ untouched.
    if (!session || !session->machine_is_registered(machine)) {
        machine_name_ = QStringLiteral("Unknown");
    } else if (boost::intrusive_ptr<ProcessCompiler::Process> const process = session->machine_process(machine)) {
        SessionState const state = session.get();
        // The short operator text is made just for rows that can be expanded into component
        // behaviours.
        if (has_children())
            operator_text_ = qpretty_print<SessionState>(PrettyPrinter::detail::ProcessOperator{process}, state,
                                                         false, true, -1)
                                 .trimmed();
        operator_description_ = qpretty_print<SessionState>(PrettyPrinter::detail::ProcessOperatorDescription{process},
                                                            state, true, false, -1);
        if (operator_description_.endsWith(QLatin1Char('\n')))
            operator_description_.chop(1);
        if (unsigned int const name = session->machine_name(machine))
            machine_name_ =
                qpretty_print<SessionState>(PrettyPrinter::detail::ProcessName{name}, state, true, false, -1);
    }

    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setGraphicsItem(this);
    // The layout positions the row but must not delete it, because the row is already a graphics
    // child of the counterexample item.
    setOwnedByLayout(false);
    setAcceptHoverEvents(true);

    create_children();

    selection_changed();
    connect(counterexample_, SIGNAL(selection_changed()), this, SLOT(selection_changed()));
}

BehaviourItem::~BehaviourItem()
{
    // Cuts connections from the scene's signals to this row. The row may have been taken out of
    // its scene before it is destroyed, hence the test.
    if (QGraphicsScene* current_scene = scene())
        current_scene->disconnect(this);
}

// Makes the title and the error item. The rows for component behaviours are not made here but in
// ensure_expanded.
void BehaviourItem::create_children()
{
    Theme const* theme = Theme::instance();
    if (!title_.isEmpty()) {
        title_item_ = new QGraphicsTextItem(title_, this);
        title_item_->setFont(theme->fixed_width_font());
        title_item_->setDefaultTextColor(theme->prompt_color());
        title_item_->setTextWidth(100);
        // The width of the title on a single line is kept so that required_column_size can widen
        // the last column for it. The text width of 100 set above is provisional, until the
        // columns are laid out.
        title_width_ = QFontMetricsF(theme->fixed_width_font()).horizontalAdvance(title_);
    }

    Counterexample const& counterexample = counterexample_->counterexample();
    auto const* violation = dynamic_cast<SpecificationViolationCounterexample const*>(&counterexample);
    // The title takes part in the choice, so it acts as a key as well as a caption: changing or
    // translating it would select the other branch. The counterexample must also be of type 2 to 5
    // and pass the cast.
    if (title_ == QLatin1String("Specification Behaviour") && counterexample.type() >= 2 &&
        counterexample.type() <= 5 && violation) {
        error_item_ = new SpecificationExplanationBehaviourErrorItem(*violation, counterexample_->session(),
                                                                     *counterexample_, this);
    } else {
        Behaviour const* shown = &behaviour_;
        // A segmented behaviour finishes the way its last section does, so that section is given
        // to the error item.
        if (behaviour_.type() == Behaviour::Type::segmented)
            shown = &static_cast<SegmentedBehaviour const&>(behaviour_).last_behaviour();
        error_item_ = BehaviourErrorItem::construct(*shown, counterexample_->session(), *counterexample_, this);
    }
    // The error item can be null, and every later use in this class tests for that.
    if (!error_item_)
        return;
    connect(counterexample_, SIGNAL(event_set_mode_changed(CounterexampleItem::EventSetMode)), error_item_,
            SLOT(set_event_set_mode(CounterexampleItem::EventSetMode)));
    // The connection reports later changes, so the current mode is handed over once by a direct
    // call. The same is done for the tau setting below.
    error_item_->set_event_set_mode(counterexample_->event_set_mode());
    connect(counterexample_, SIGNAL(view_taus_changed(bool)), error_item_, SLOT(set_view_taus(bool)));
    error_item_->set_view_taus(counterexample_->view_taus());
}

// A null node gives a blank item, which sync_with_behaviour then fills with setNode.
GraphNodeItem* BehaviourItem::create_node(Node const* node)
{
    Theme const* theme = Theme::instance();
    auto* item = new GraphNodeItem(&behaviour_, this);
    int const size = static_cast<int>(node_size_);
    item->setSize(QSizeF(size, size));
    item->setPen(QPen(theme->primary_text_color()));
    item->setNamedNodePen(QPen(theme->prompt_color()));
    if (node)
        item->setNode(counterexample_->session(), behaviour_.machine(), *node, counterexample_->action_tracker());
    item->setAcceptHoverEvents(true);
    // The row is told about hovering over a node through these signals, and node_hover_in finds
    // the node by sender().
    connect(item, SIGNAL(hover_enter()), this, SLOT(node_hover_in()));
    connect(item, SIGNAL(hover_leave()), this, SLOT(node_hover_out()));
    return item;
}

GraphEdgeItem* BehaviourItem::create_edge(unsigned int event)
{
    Theme const* theme = Theme::instance();
    QColor const& colour = theme->primary_text_color();
    auto* edge = new GraphEdgeItem(this);
    edge->setArrowBrush(QBrush(colour, Qt::SolidPattern));
    edge->setArrowPen(QPen(colour));
    GraphEdgeItemLabel* label = edge->label();
    label->setFont(theme->fixed_width_font());
    label->setPen(QPen(colour));
    label->setBrush(QBrush(colour, Qt::SolidPattern));
    label->setMaximumCharacters(25);
    edge->setEdgePen(QPen(colour));
    // This is a starting look; sync_with_behaviour calls set_edge_event straight after creating an
    // edge.
    if (event != 0) {
        label->setText(event_text(event, counterexample_->session().get()), QString());
    } else {
        QPen dashed(Qt::DashLine);
        dashed.setColor(colour);
        edge->setEdgePen(dashed);
        edge->setShowArrow(false);
    }
    return edge;
}

void BehaviourItem::set_edge_event(GraphEdgeItem* edge, unsigned int event, unsigned int index, bool has_state)
{
    Theme const* theme = Theme::instance();
    QColor const& colour = theme->primary_text_color();
    GraphEdgeItemLabel* label = edge->label();
    // Edges are reused when the columns change, so each branch has to undo the other's arrow, pen,
    // text and event link. The index given to the label is the position in the full trace, not the
    // drawn column.
    if (event != 0) {
        edge->setShowArrow(true);
        edge->setEdgePen(QPen(colour));
        edge->setArrowPen(QPen(colour));
        edge->setArrowBrush(QBrush(colour, Qt::SolidPattern));
        label->setPen(QPen(colour));
        label->setText(event_text(event, counterexample_->session().get()), QString());
        label->setEvent(*counterexample_, behaviour_, index);
    } else {
        edge->setShowArrow(false);
        QPen dashed(Qt::DashLine);
        // A gap after a known state is dashed in the text colour; before any state is known, it
        // takes the highlight colour.
        dashed.setColor(has_state ? colour : theme->highlight_color());
        edge->setEdgePen(dashed);
        label->setText(QString(), QString());
        label->setEvent();
    }
    edge->update();
}

void BehaviourItem::delete_node(int index)
{
    if (GraphNodeItem* node = nodes_[index]) {
        if (QGraphicsScene* current_scene = node->scene())
            current_scene->removeItem(node);
        delete node;
        // The slot is emptied but stays in the list, because positions in nodes_ must keep
        // matching the columns. An index whose slot is already null is accepted.
        nodes_[index] = nullptr;
    }
}

void BehaviourItem::sync_with_behaviour()
{
    std::vector<unsigned int> const& trace = behaviour_.trace();
    auto const& path = behaviour_.node_path();
    QList<unsigned int> const& hidden = counterexample_->hidden_columns();
    unsigned int const length = static_cast<unsigned int>(trace.size());
    // Hidden columns past the end of this trace don't count. With 5 events and columns 1 and 9
    // hidden, one column is dropped, leaving 4 edges and 5 node slots. A column must not appear
    // twice in the list, or the count would disagree with the contains test below.
    unsigned int hidden_here = 0;
    for (unsigned int column : hidden)
        if (column < length)
            ++hidden_here;
    unsigned int const drawn = length - hidden_here + 1;
    drawn_column_count_ = drawn;

    prepareGeometryChange();
    while (static_cast<unsigned int>(nodes_.size()) > drawn) {
        delete_node(nodes_.size() - 1);
        nodes_.removeLast();
    }
    // There is one edge fewer than node slots, so edges are trimmed until their number is below
    // drawn. When this method ends, nodes_ has exactly one entry more than edges_; nodes can be
    // null, edges cannot.
    while (!edges_.isEmpty() && static_cast<unsigned int>(edges_.size()) >= drawn) {
        GraphEdgeItem* edge = edges_.takeLast();
        if (QGraphicsScene* current_scene = edge->scene())
            current_scene->removeItem(edge);
        delete edge;
    }
    // Slot 0, the state before the first event, must exist even when the state is unknown.
    if (nodes_.isEmpty())
        nodes_.append(nullptr);

    SessionActionTracker& tracker = counterexample_->action_tracker();
    std::shared_ptr<ProcessCompiler::Session> const& session = counterexample_->session();
    bool has_state = false;
    Node const* first = path.empty() ? nullptr : path[0].get();
    if (first) {
        if (!nodes_[0])
            nodes_[0] = create_node(nullptr);
        nodes_[0]->setNode(session, behaviour_.machine(), *first, tracker);
        has_state = true;
    } else {
        delete_node(0);
    }

    // Holds the position, counted from 1, of the last real event: a trace of 5, 7, 0 gives 2.
    unsigned int last_step = 0;
    for (unsigned int k = length; k > 0; --k) {
        if (trace[k - 1] != 0) {
            last_step = k;
            break;
        }
    }
    // Both outcomes are 0 here. As i + 1 is at least 1, hide_last then removes no node.
    if (path.size() <= 1)
        last_step = path.empty() ? 0 : static_cast<unsigned int>(path.size()) - 1;
    bool const hide_last = error_item_ && error_item_->hide_last_node();

    int j = 0;
    for (unsigned int i = 0; i < length; ++i) {
        // i runs over the whole trace and j over the drawn columns. For a trace of three events
        // with column 1 hidden, the edges show events 0 and 2 and the nodes show path entries 0, 1
        // and 3.
        if (hidden.contains(i))
            continue;
        unsigned int const event = trace[i];
        if (edges_.size() == j)
            edges_.append(create_edge(event));
        set_edge_event(edges_[j], event, i, has_state);
        ++j;
        if (nodes_.size() == j)
            nodes_.append(nullptr);
        // path[0] is the state before any event, so the state after trace[i] is path[i + 1]. A
        // path shorter than that means the state is unknown.
        Node const* after = i + 1 < path.size() ? path[i + 1].get() : nullptr;
        if (after)
            has_state = true;
        // The node is left out if there is neither an event nor a state, or if the error item asks
        // for the last one to be hidden. An event whose resulting state is unknown still gets a
        // blank node.
        if ((!after && event == 0) || (i + 1 == last_step && hide_last)) {
            delete_node(j);
        } else {
            if (!nodes_[j])
                nodes_[j] = create_node(nullptr);
            if (after)
                nodes_[j]->setNode(session, behaviour_.machine(), *after, tracker);
            else
                nodes_[j]->setNode();
        }
    }
    relayout_error_item();
}

double BehaviourItem::required_column_size(unsigned int column) const
{
    unsigned int const drawn = drawn_column_count_;
    double const s = node_size_;
    if (column + 1 < drawn) {
        if (static_cast<int>(column) < edges_.size() && edges_[column])
            return edges_[column]->minimum_length_for_label() + s;
        return s;
    }
    // The last column holds the error item and also makes up any shortfall for the title. If the
    // node size is 20, the error item is 40 wide and two edge columns need 100 each, the total is
    // 60 + 200 = 260; a title of 300 raises this column from 60 to 100. The recursion stops after
    // one level because it asks only for edge columns.
    if (column + 1 == drawn) {
        double const error_width = (error_item_ ? error_item_->sizeHint(Qt::PreferredSize, QSizeF(-1, -1)).width() : 0) + s;
        double total = error_width;
        for (unsigned int k = 0; k + 1 < drawn; ++k)
            total += required_column_size(k);
        if (title_width_ <= total)
            return error_width;
        return error_width + (title_width_ - total);
    }
    return 0.0;
}

void BehaviourItem::column_widths_changed(QList<double> const& widths)
{
    double const s = node_size_;
    unsigned int const drawn = drawn_column_count_;
    prepareGeometryChange();
    node_line_ = 0;
    // x is the centre of a node and each width is the distance to the next centre. With a node
    // size of 20 and widths of 100, 80 and 60, the centres are at 10, 110 and 190, and the error
    // item starts at 200. Missing widths count as 0.
    double x = s / 2;
    GraphNodeItem* previous = nodes_.value(0);
    if (previous)
        previous->setPos(x, node_line_);
    for (unsigned int j = 0; j + 1 < drawn && static_cast<int>(j) < edges_.size(); ++j) {
        GraphEdgeItem* edge = edges_[j];
        // An edge is attached to its node where there is one, and otherwise to a bare point. At
        // the two ends of the row that point is moved out by half a node, so the line also covers
        // the space of the absent node.
        if (previous)
            edge->setStart(previous);
        else
            edge->setStart(QPointF(j == 0 ? 0 : x, node_line_));
        x += widths.value(static_cast<int>(j));
        GraphNodeItem* next = nodes_.value(static_cast<int>(j) + 1);
        if (next) {
            next->setPos(x, node_line_);
            edge->setEnd(next);
        } else {
            edge->setEnd(QPointF(j + 2 == drawn ? x + s / 2 : x, node_line_));
        }
        previous = next;
    }
    double const error_x = x + s / 2;
    double const error_width = widths.value(static_cast<int>(drawn) - 1);
    if (error_item_)
        error_item_->setGeometry(QRectF(error_x, node_line_, error_width,
                                        error_item_->sizeHint(Qt::PreferredSize, QSizeF(-1, -1)).height()));
    if (title_item_) {
        // The title is placed above everything else, so its own rectangle is left out; counting it
        // would push the title further up at each layout.
        QRectF rest;
        for (QGraphicsItem* child : childItems())
            if (child != title_item_)
                rest |= child->mapRectToParent(child->boundingRect());
        double total = 0;
        for (double width : widths)
            total += width;
        title_item_->setTextWidth(1.5 * s + total);
        title_item_->setPos(0, rest.top() - title_item_->boundingRect().height());
    }
    // The error item is handed the edges and nodes, so this has to follow their placement.
    relayout_error_item();
    QRectF const children = childrenBoundingRect();
    // Leaves 5 units above and 5 below the contents. The size hint is this rectangle's size, so
    // updateGeometry must follow the change.
    bounding_rect_ = QRectF(children.left(), children.top() - 5, error_x + error_width, children.height() + 10);
    updateGeometry();
}

void BehaviourItem::relayout_error_item()
{
    // The first argument tells the error item how many path entries precede the last section it
    // shows, which lets it relate its own positions to those of the whole row.
    if (error_item_)
        error_item_->relayout(prior_node_entries(behaviour_), edges_, nodes_, counterexample_->hidden_columns());
}

QRectF BehaviourItem::boundingRect() const
{
    return bounding_rect_;
}

QSizeF BehaviourItem::sizeHint(Qt::SizeHint, QSizeF const&) const
{
    return bounding_rect_.size();
}

void BehaviourItem::setGeometry(QRectF const& rect)
{
    prepareGeometryChange();
    QGraphicsLayoutItem::setGeometry(rect);
    // The bounding rectangle doesn't start at the row's origin, since the title lies above it.
    // Subtracting its corner puts the visible corner on the target: a rectangle top of 100 and a
    // bounding top of -25 give a y of 125.
    setPos(rect.topLeft() - boundingRect().topLeft());
}

QRectF BehaviourItem::column_rect(int column) const
{
    if (column < 0 || column >= edges_.size() || !edges_[column])
        return QRectF();
    double const s = node_size_;
    QRectF const edge = edges_[column]->boundingRect();
    // Where a node is absent, its half width is cut from that side of the cell. The final edge
    // loses it twice on the right when its end node is absent, as it was drawn half a node
    // further.
    double const left = nodes_.value(column) ? edge.left() : edge.left() + s / 2;
    double width = edge.left() + edge.width() - left;
    if (!nodes_.value(column + 1)) {
        width -= s / 2;
        if (column + 2 == nodes_.size())
            width -= s / 2;
    }
    return QRectF(left, bounding_rect_.top(), width, bounding_rect_.height());
}

void BehaviourItem::paint(QPainter* painter, QStyleOptionGraphicsItem const*, QWidget*)
{
    Theme const* theme = Theme::instance();
    QRectF const rect = bounding_rect_;
    double const s = node_size_;
    QList<BehaviourItem*> const displayed = counterexample_->displayed_behaviours();
    // Each displayed row but the last gets a line below it, in the prompt colour where a whole
    // tree of rows ends and in the highlight colour inside one.
    if (!displayed.isEmpty() && displayed.last() != this) {
        painter->setPen(QPen(is_last_behaviour() ? theme->prompt_color() : theme->highlight_color()));
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    }

    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(theme->highlight_color(), Qt::SolidPattern));
    bool const selected = counterexample_->selected_row() == this;
    if (selected)
        painter->drawRect(rect);

    QRectF selected_column;
    // The selected column is filled in every row that has it; only the selected row gets the solid
    // frame further down.
    int const cell = counterexample_->visible_selected_cell();
    if (cell != -1 && cell < edges_.size() && edges_[cell]) {
        selected_column = column_rect(cell);
        painter->drawRect(selected_column.toRect());
    }
    QColor const darker = theme->highlight_color().darker(120);
    // Hover fills are painted after the selection fill so that they remain visible over it, and
    // the frames come last for the same reason.
    if (hovered_cell_ != -1) {
        painter->setBrush(QBrush(darker, Qt::SolidPattern));
        painter->drawRect(column_rect(hovered_cell_).toRect());
    }
    if (hovered_node_ != -1 && nodes_.value(hovered_node_)) {
        GraphNodeItem const* node = nodes_[hovered_node_];
        double const w = node->boundingRect().width();
        painter->setBrush(QBrush(darker, Qt::SolidPattern));
        painter->drawRect(QRect(static_cast<int>(node->x() - w / 2), static_cast<int>(rect.top()), static_cast<int>(w),
                                static_cast<int>(rect.height())));
    }

    painter->setBrush(Qt::NoBrush);
    QPen pen(theme->green_traffic_light_color(), 2);
    painter->setPen(pen);
    double const p = pen.widthF();
    // The column rectangle stays empty when there is no selected cell in this row. The frame is
    // inset by half the pen's width, 1 for a pen of 2, so the stroke stays inside the cell.
    if (selected && (selected_column.width() != 0 || selected_column.height() != 0))
        painter->drawRect(QRectF(selected_column.left() + p / 2, selected_column.top() + p / 2,
                                 selected_column.width() - p, selected_column.height() - p));
    auto node_frame = [&](GraphNodeItem const* node) {
        double const w = node->boundingRect().width();
        return QRect(static_cast<int>(p / 2 + node->x() - w / 2), static_cast<int>(p / 2 + rect.top()),
                     static_cast<int>(w - p / 2), static_cast<int>(rect.height() - p));
    };
    int const visible_node = counterexample_->visible_selected_node();
    if (visible_node != -1 && selected && nodes_.value(visible_node))
        painter->drawRect(node_frame(nodes_[visible_node]));

    pen.setStyle(Qt::DashLine);
    painter->setPen(pen);
    BehaviourItem const* selected_row = counterexample_->selected_row();
    if (selected_row && visible_node != -1 && visible_node < selected_row->nodes_.size()) {
        GraphNodeItem const* chosen = selected_row->nodes_[visible_node];
        // Dashed frames mark the nodes equal to the selected one, in this row or others. States
        // are compared only between rows of the same machine, and blank nodes are skipped.
        if (chosen && chosen->node() && behaviour_.machine() == selected_row->behaviour_.machine()) {
            for (GraphNodeItem const* node : nodes_)
                if (node && node->node() && *node->node() == *chosen->node())
                    painter->drawRect(node_frame(node));
        }
    }
    (void)s;
}

bool BehaviourItem::has_children() const
{
    return behaviour_.division_type() != 0;
}

void BehaviourItem::ensure_expanded()
{
    if (!has_children() || children_created_)
        return;
    // The flag is set before the context is fetched, so the children are sought once, whether or
    // not there is a context.
    children_created_ = true;
    BehaviourDebugContext const* context = counterexample_->debug_context();
    if (!context)
        return;
    // A child row is a graphics child of the counterexample item, not of this row; the last
    // argument is what records its place in the tree.
    for (Behaviour const* child : context->behaviour_children(behaviour_))
        sub_behaviours_.append(new BehaviourItem(*child, QString(), counterexample_, this));
    counterexample_->insert_new_behaviour_children(this);
}

void BehaviourItem::toggle_children()
{
    // Children are created on the first opening. The displayed flag is not changed here but in
    // set_children_visible.
    if (!children_displayed_)
        ensure_expanded();
    counterexample_->set_children_expanded(this, !children_displayed_);
}

void BehaviourItem::set_children_visible(bool visible)
{
    // Rows of all levels are siblings in the scene, so hiding one doesn't hide those below it and
    // the change has to be passed down.
    children_displayed_ = visible;
    for (BehaviourItem* child : sub_behaviours_) {
        child->setVisible(visible);
        child->recursively_set_children_visible(visible);
    }
}

void BehaviourItem::recursively_set_children_visible(bool visible)
{
    // Deeper rows keep their own flag. If A and its child B are both open, closing A hides B and
    // B's children, and opening A again shows both levels, since B is still marked as open.
    bool const shown = visible && children_displayed_;
    for (BehaviourItem* child : sub_behaviours_) {
        child->setVisible(shown);
        child->recursively_set_children_visible(shown);
    }
}

bool BehaviourItem::is_inactive() const
{
    // A row without edges counts as inactive too.
    return std::all_of(edges_.begin(), edges_.end(),
                       [](GraphEdgeItem const* edge) { return edge->label()->text().isEmpty(); });
}

bool BehaviourItem::is_last_behaviour() const
{
    // A row with open children has rows beneath it, so it can't be the last of its tree. Otherwise
    // it must be the last child at each level up to the top; a top-level row with nothing open
    // passes at once.
    if (children_displayed_ && !sub_behaviours_.isEmpty())
        return false;
    BehaviourItem const* row = this;
    while (BehaviourItem const* parent = row->parent_row_) {
        if (parent->sub_behaviours_.isEmpty() || parent->sub_behaviours_.last() != row)
            return false;
        row = parent;
    }
    return true;
}

int BehaviourItem::cell_for_coordinate(QPointF const& point) const
{
    for (int i = 0; i < edges_.size(); ++i) {
        QRectF const r = edges_[i]->boundingRect();
        // Only x is compared, so the cell covers the full height of the row. Where two edges share
        // a coordinate, the left one is taken.
        if (point.x() >= r.left() && point.x() <= r.left() + r.width())
            return i;
    }
    return -1;
}

int BehaviourItem::node_for_coordinate(QPointF const& point) const
{
    for (int i = 0; i < nodes_.size(); ++i)
        if (GraphNodeItem const* node = nodes_[i])
            if (node->contains(node->mapFromParent(point)))
                return i;
    return -1;
}

QStringList BehaviourItem::trace_to_string_list() const
{
    QStringList events;
    for (unsigned int event : behaviour_.trace())
        if (event != 0)
            events.append(event_text(event, counterexample_->session().get()));
    return events;
}

void BehaviourItem::copy_trace()
{
    QApplication::clipboard()->setText(trace_to_string_list().join(QStringLiteral(", ")), QClipboard::Clipboard);
}

void BehaviourItem::add_actions(QMenu& menu) const
{
    QAction* copy = menu.addAction(QStringLiteral("Copy Trace"));
    connect(copy, SIGNAL(triggered()), this, SLOT(copy_trace()));
    QAction* children =
        menu.addAction(children_displayed_ ? QStringLiteral("Hide Children") : QStringLiteral("Show Children"));
    // The entry stays in the menu but is disabled for a row without component behaviours.
    children->setEnabled(has_children());
    connect(children, SIGNAL(triggered()), this, SLOT(toggle_children()));
}

void BehaviourItem::selection_changed()
{
    // A repaint is enough, because paint reads the selection from the counterexample item each
    // time.
    update();
}

void BehaviourItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    hovered_cell_ = cell_for_coordinate(event->pos());
    // With no cell under the pointer the hovered node is left alone, since node_hover_in may have
    // just set it.
    if (hovered_cell_ != -1)
        hovered_node_ = -1;
    update();
}

void BehaviourItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    hoverEnterEvent(event);
}

void BehaviourItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    hovered_cell_ = -1;
    hovered_node_ = -1;
    update();
}

void BehaviourItem::node_hover_in()
{
    hovered_node_ = nodes_.indexOf(static_cast<GraphNodeItem*>(sender()));
    hovered_cell_ = -1;
    update();
}

void BehaviourItem::node_hover_out()
{
    hovered_node_ = -1;
    update();
}

void BehaviourItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // The event is accepted only once it has selected something. A release away from the press
    // position counts as a drag and selects nothing.
    event->ignore();
    if (event->button() != Qt::LeftButton || event->screenPos() != event->buttonDownScreenPos(Qt::LeftButton))
        return;
    int const cell = cell_for_coordinate(event->pos());
    // Cells are tried before nodes. Both numbers passed on are positions among the drawn columns,
    // which differ from trace indices when earlier columns are hidden.
    if (cell != -1) {
        counterexample_->set_selected_event_cell(this, static_cast<unsigned int>(cell));
    } else {
        int const node = node_for_coordinate(event->pos());
        if (node == -1)
            return;
        counterexample_->set_selected_node(this, static_cast<unsigned int>(node));
    }
    event->accept();
}

void BehaviourItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    event->accept();
    toggle_children();
}

void BehaviourItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    QMenu menu;
    add_actions(menu);
    if (error_item_)
        error_item_->add_actions(menu);
    // exec returns once the menu is closed, so the local menu lives long enough for its actions to
    // be triggered.
    menu.exec(event->screenPos());
}

} // namespace Corvane::GUI
