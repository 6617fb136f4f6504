/*
 * Turns one machine into a selectable drawing of its states and transitions, with the work split
 * between two threads. The constructor collects the steps of the behaviour before it starts the
 * layout, because background_layout turns them into state numbers and then discards them. That
 * method also obtains the tabular machine and leaves the renderer, the start state and the sorted
 * highlights for layout_using_graphviz, which draws them on the GUI thread and drops the renderer.
 * The tabular machine is kept after that, so the graph can still be written as DOT text.
 */
#include "gui/machine_graph_window.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include <QBrush>
#include <QGraphicsPathItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsSimpleTextItem>
#include <QPen>
#include <QTextStream>

#include "compressions/compression.h"
#include "core/pretty_print.h"
#include "core/theme.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"
#include "gui/debug_viewer/graph_node_item.h"
#include "gui/widgets/information_panel_palette.h"
#include "gui/widgets/maps_style_view.h"
#include "gui/widgets/node_information_widget.h"
#include "lts/int_node.h"
#include "lts/operators/operator.h"
#include "pretty_printer/session_printing.h"
#include "refinement/counterexamples/behaviour.h"
#include "sessions/session.h"

namespace Corvane::GUI {

namespace {

using PrettyPrinter::detail::Event;
using PrettyPrinter::detail::ProcessName;

QString const machine_layout_failed_text =
    QStringLiteral("Could not layout the graph. This is most likely because the graph has too many transitions or "
                   "states to successfully draw. Try reducing the size of the machine.");

// The state number of a node of an explicit machine; the machine's root for any other node.
unsigned int state_of(Node const& node, TabularEnumeratedMachine const& machine)
{
    if (auto const* const int_node = dynamic_cast<IntNode const*>(&node))
        return int_node->state();
    return machine.enumerated_root_node();
}

} // namespace

// The node is cloned because the layout thread reads it after the constructor has returned, when
// the caller's node may be gone.
MachineGraphWindow::MachineGraphWindow(std::shared_ptr<ProcessCompiler::Session> const& session,
                                       SessionActionTracker& action_tracker,
                                       ProcessCompiler::SemanticModel semantic_model,
                                       boost::intrusive_ptr<Machine> const& machine, Node const& node,
                                       Behaviour const* behaviour, QWidget* parent)
    : GraphWindow(session, action_tracker, parent), semantic_model(semantic_model), machine(machine),
      node(node.clone())
{
    ui.setupUi(this);
    // Closing deletes the window, so it has to be created with new and nobody may keep a plain
    // pointer to it beyond that.
    setAttribute(Qt::WA_DeleteOnClose);

    ui.informationContainer->setPalette(information_panel_palette(false));

    // A name of 0 stands for a node the session has no name for.
    if (unsigned int const name = session->name_for_node(machine, node); name != 0)
        setWindowTitle(qpretty_print(ProcessName{name}, SessionState(session.get()), false, false, -1));
    else
        setWindowTitle(QStringLiteral("Unnamed node"));

    if (behaviour != nullptr)
        collect_behaviour_steps(*behaviour);

    // The window is sized first because the split is computed from the splitter's current width:
    // at 790 with a handle of 5, the view gets 535 and the side bar 250.
    adjustSize();
    // The handle takes its width from the first part: the side bar gets all of its own.
    ui.splitter->setSizes({ui.splitter->width() - ui.splitter->handleWidth() - 250, 250});

    connect(&scene, SIGNAL(selectionChanged()), this, SLOT(selection_changed()));
    // Nothing is selected yet and no signal has been sent, so this direct call is what hides the
    // information panel at the start.
    selection_changed();
    // The thread starts last, once the form, the node and the steps are complete. It calls the
    // virtual background_layout, which is why the start belongs here and not in the base
    // constructor.
    setup_graph_window(ui.graphGraphicsView, ui.zoomSlider, ui.saveButton);
    start_graph_layout();
}

MachineGraphWindow::~MachineGraphWindow()
{
    // This must happen here and not in the base destructor: the thread uses members of this class,
    // and they are destroyed before the base destructor runs.
    finish_layout_thread();
}

// Walks the trace alongside the node path, where path[i + 1] is the node reached by trace[i]; a
// trace of 3 events therefore needs at least 4 path entries. Entries after the first may be null.
// When the path is not usable for highlighting, the description is still made.
void MachineGraphWindow::collect_behaviour_steps(Behaviour const& behaviour)
{
    std::vector<std::unique_ptr<Node>> const& path = behaviour.node_path();
    std::vector<unsigned int> const& trace = behaviour.trace();
    // The engine records the first node of every path; a path without one has nothing to highlight.
    bool const highlightable = !path.empty() && path.front() != nullptr && path.size() > trace.size();
    if (highlightable) {
        Node const* current = path.front().get();
        for (std::size_t i = 0; i < trace.size(); ++i) {
            // An event of 0 adds no step and leaves current where it is.
            if (trace[i] == 0)
                continue;
            std::unique_ptr<Node> after;
            if (path[i + 1] != nullptr) {
                after = path[i + 1]->clone();
            } else {
                // A null entry is filled in by asking the behaviour's machine for the successors
                // of current under this event; when there are several, the first is taken.
                std::vector<std::unique_ptr<Node>> successors = behaviour.machine()->afters(*current, trace[i]);
                if (successors.empty()) {
                    // The path cannot be followed: no highlight and no description.
                    behaviour_steps.clear();
                    return;
                }
                after = std::move(successors.front());
            }
            behaviour_steps.emplace_back(current->clone(), trace[i], std::move(after));
            if (path[i + 1] != nullptr)
                current = path[i + 1].get();
        }

        // A loop adds one more step, from the last recorded node back to the node where the loop
        // starts, under the last event of the trace. Both searches skip null entries and end at
        // index 0 at the latest, as path.front() is known to be set.
        if (behaviour.type() == Behaviour::Type::loop && !trace.empty()) {
            auto const& loop = static_cast<LoopBehaviour const&>(behaviour);
            Node const* loop_first = nullptr;
            // The index starts one too high because the condition decrements it before the body
            // runs. With a loop start of 3 in a path of 6 entries, i starts at 4 and entry 3 is
            // tried first, then 2 if that one is null.
            for (std::size_t i = std::min<std::size_t>(loop.loop_start_index(), path.size() - 1) + 1; i-- > 0;)
                if (path[i] != nullptr) {
                    loop_first = path[i].get();
                    break;
                }
            Node const* last = nullptr;
            for (std::size_t i = path.size(); i-- > 0;)
                if (path[i] != nullptr) {
                    last = path[i].get();
                    break;
                }
            if (loop_first != nullptr && last != nullptr)
                behaviour_steps.emplace_back(last->clone(), trace.back(), loop_first->clone());
        }
    }

    std::ostringstream text;
    {
        // The block ends the printer's life before the text is read.
        ProcessCompiler::SessionPrinter printer(text, session.get(), true, false, 80);
        printer << "Highlighting the behaviour:" << PrettyPrinter::new_line;
        printer.indent();
        PrettyPrinter::pretty_print_behaviour(printer, behaviour);
        printer.outdent();
    }
    behaviour_description = QString::fromStdString(text.str()).trimmed();
}

// Called on the layout thread for the labels to be measured and on the GUI thread for drawing and
// saving, so it must not touch widgets.
QString MachineGraphWindow::event_text(unsigned int event) const
{
    return qpretty_print(Event{event}, SessionState(session.get()), false, false, -1);
}

void MachineGraphWindow::selection_changed()
{
    QList<QGraphicsItem*> const selected = scene.selectedItems();
    // The panel needs exactly one selected state; with none or several, item is null and the panel
    // is hidden.
    auto* const item = selected.size() == 1 ? dynamic_cast<GraphNodeItem*>(selected.front()) : nullptr;
    if (item == nullptr) {
        ui.informationContainer->hide();
        return;
    }
    ui.nodeInformation->set_node(session, action_tracker, item->machine(), item->node(), nullptr);
    ui.nodeInformation->setGraphButtonVisible(false);
    ui.informationContainer->show();
}

// Each return or exception before the last line leaves layout_succeeded untouched, and it starts
// as false. An exception's text is what the user sees; a plain return leads to the general failure
// text.
void MachineGraphWindow::background_layout()
{
    set_spinner_message(QStringLiteral("Enumerating"));
    if (TabularEnumeratedMachine* const tabular = machine->view_as_tabular_enumerated_machine()) {
        enumerated_machine = machine;
        start_state = state_of(*node, *tabular);
        // Both ends of a step become state numbers, so the drawing can compare steps with
        // transitions without looking at nodes.
        for (auto const& [before, event, after] : behaviour_steps)
            highlighted_transitions.push_back({state_of(*before, *tabular), event, state_of(*after, *tabular)});
    } else {
        // Enumeration starts from the window's node and numbers the states afresh, so the start
        // state is the new machine's root. The collected steps are not translated to the new
        // numbers, and nothing is highlighted on this path.
        std::unique_ptr<Operator> const enumerate =
            session->operator_to_perform_compression(ProcessCompiler::Enumerate(), semantic_model, machine, *node);
        if (!enumerate)
            throw std::runtime_error("The machine cannot be enumerated.");
        enumerated_machine = enumerate->apply(false, true, &canceller);
        // Checked before the result, so that a cancelled enumeration ends as a cancellation and
        // not with the error below.
        canceller.throw_if_cancelled();
        if (!enumerated_machine || enumerated_machine->view_as_tabular_enumerated_machine() == nullptr)
            throw std::runtime_error("The machine cannot be enumerated.");
        start_state = enumerated_machine->view_as_tabular_enumerated_machine()->enumerated_root_node();
    }
    behaviour_steps.clear();
    // The drawing looks transitions up with binary_search, which needs this order.
    std::sort(highlighted_transitions.begin(), highlighted_transitions.end());
    // A plain pointer, valid as long as enumerated_machine holds its reference. The limit below is
    // inclusive: 20000 states with 20000 transitions are still laid out, 20001 of either are not.
    tabular_machine = enumerated_machine->view_as_tabular_enumerated_machine();

    // A graph this large would keep the layout program busy for a long time and fail all the same.
    if (tabular_machine->state_count() > maximum_graph_size || tabular_machine->transition_count() > maximum_graph_size)
        return;

    set_spinner_message(QStringLiteral("Laying out"));
    QFont font = Theme::instance()->fixed_width_font();
    // Only this copy of the font changes its family; the labels are later drawn in the theme's own
    // fixed-width font.
    font.setFamily(QStringLiteral("Courier"));
    double const dpi = logicalDpiX();
    renderer = std::make_unique<RemoteGraphRenderer<TabularEnumeratedMachine*>>(
        tabular_machine, QStringLiteral("Machine Graph"), font, 0.5 * dpi, dpi);
    TabularEnumeratedMachine::TransitionTable const& transitions = tabular_machine->transitions();
    // The index into the transition table identifies an edge throughout: the same t later fetches
    // its path, arrow head and label rectangle.
    for (unsigned int t = 0; t < transitions.size(); ++t) {
        // The layout program only measures the label: τ and ✓ become a letter of the same width.
        QString label = event_text(transitions[t].event);
        label.replace(QChar(0x03C4), QLatin1Char('t')).replace(QChar(0x2713), QLatin1Char('t'));
        renderer->add_edge_label(t, label);
    }
    // The renderer numbers vertices itself, so the state number has to be mapped before it is
    // stored.
    renderer->root_vertex = renderer->vertex_indices[tabular_machine->enumerated_root_node()];
    layout_succeeded = renderer->layout(canceller);
}

QString MachineGraphWindow::write_graph_to_dot_file(QString const& path) const
{
    return write_text_file(path, [this](QTextStream& out) {
        out << "digraph G {\n";
        // Without a tabular machine the file holds an empty graph.
        if (tabular_machine != nullptr) {
            std::vector<unsigned int> const& offsets = tabular_machine->state_offsets();
            TabularEnumeratedMachine::TransitionTable const& transitions = tabular_machine->transitions();
            unsigned int source = 0;
            for (unsigned int j = 0; j < transitions.size(); ++j) {
                // Transitions are stored grouped by source state, and offsets[s] is the index of
                // the first one of state s. With offsets 0, 2, 2, 5, transition 2 moves source
                // from 0 past state 1, which has none, to state 2. A single if would stop at state
                // 1.
                while (source + 1 < offsets.size() && offsets[source + 1] <= j)
                    ++source;
                out << "  " << QString::number(source) << " -> " << QString::number(transitions[j].target) << " [ "
                    << detail::output_attribute(QStringLiteral("label"), event_text(transitions[j].event)) << " ];\n";
            }
        }
        out << "}\n";
    });
}

void MachineGraphWindow::layout_using_graphviz()
{
    if (layout_ended_without_result(machine_layout_failed_text)) {
        // The renderer is dropped on this path too, so it never outlasts this method.
        renderer.reset();
        return;
    }
    set_spinner_message(QStringLiteral("Rendering"));
    Theme const& theme = *Theme::instance();
    double const s = renderer->scale;
    XDotParser const& parser = *renderer->parser;
    QRectF const box = parser.graph_bounding_box();
    double const ury = box.y();

    // The tool tip is empty when the window was given no behaviour or its path could not be
    // followed.
    add_title(box, s, behaviour_description);

    // The reference count lives in the machine itself, so this shares ownership with
    // enumerated_machine instead of starting a second count.
    boost::intrusive_ptr<Machine> const shown_machine(tabular_machine);
    for (unsigned int v = 0; v < tabular_machine->state_count(); ++v) {
        auto* const item = new GraphNodeItem(nullptr, nullptr);
        unsigned int const name = renderer->vertex_indices.value(v);
        QPointF const centre = parser.vertex_center(name);
        // The layout's y axis points up and the scene's points down, so y is measured from the
        // upper edge. With ury 100, a scale of 2 and a centre at y 30, the item lands at 140.
        item->setPos(centre.x() * s, (ury - centre.y()) * s);
        item->setSize(parser.vertex_size(name) * s);
        item->setPen(QPen(theme.primary_text_color()));
        item->setNamedNodePen(QPen(theme.prompt_color()));
        item->setFlag(QGraphicsItem::ItemIsSelectable);
        item->setNode(session, shown_machine, IntNode(v), action_tracker);
        // From here on the scene owns the item and deletes it when cleared; the same holds for the
        // paths, arrow heads and labels below.
        scene.addItem(item);
        // The start state belongs to the node the window was opened for, which in a machine that
        // was already tabular need not be the root.
        if (v == start_state)
            item->setPen(QPen(theme.error_color()));
    }

    TabularEnumeratedMachine::TransitionTable const& transitions = tabular_machine->transitions();
    for (unsigned int t = 0; t < transitions.size(); ++t) {
        // Has the same form as the entries of highlighted_transitions, so an edge is coloured only
        // when source, event and target all agree.
        EnumeratedMachine::Transition const transition{boost::source(t, tabular_machine), transitions[t].event,
                                                       transitions[t].target};
        QColor const& colour =
            std::binary_search(highlighted_transitions.begin(), highlighted_transitions.end(), transition)
                ? theme.machine_hierarchy_edge_color()
                : theme.primary_text_color();
        auto* const path = new QGraphicsPathItem(renderer->edge_painter_path(t));
        path->setPen(QPen(colour));
        scene.addItem(path);
        auto* const head = new QGraphicsPolygonItem(renderer->edge_arrow_head(t));
        head->setBrush(QBrush(colour, Qt::SolidPattern));
        head->setPen(QPen(colour));
        scene.addItem(head);
        auto* const label =
            new QGraphicsSimpleTextItem(event_text(transitions[t].event));
        label->setFont(theme.fixed_width_font());
        label->setBrush(QBrush(colour, Qt::SolidPattern));
        QRectF const rect = parser.edge_label_rect(renderer->edge_indices.value(t));
        // The rectangle's y is its lower edge, while a text item is placed by its top, hence the
        // height: with ury 100, y 20, height 10 and scale 2, the label starts at 140.
        label->setPos(rect.x() * s, (ury - rect.y() - rect.height()) * s);
        scene.addItem(label);
    }
    // parser refers to an object reached through the renderer, so this has to stay after the last
    // use of it.
    renderer.reset();
    restore_old_session_warning();
}

} // namespace Corvane::GUI
