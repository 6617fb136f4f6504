/*
 * Draws the components of a machine as a graph and describes the selected one. The constructor
 * prepares the widgets and starts a layout; background_layout then builds the graph, prunes it and
 * has the renderer compute positions, and layout_using_graphviz turns these into scene items.
 * While doing so it fills two maps, from item to machine and from machine to vertex, which
 * selection_changed follows back into the graph. The renderer is dropped after drawing, but the
 * graph stays, since both the selection and the export to a dot file read it.
 */
#include "gui/communication_graph_window.h"

#include <sstream>
#include <utility>
#include <vector>

#include <QBrush>
#include <QGraphicsPathItem>
#include <QPen>
#include <QTextStream>

#include "core/pretty_print.h"
#include "core/theme.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"
#include "gui/widgets/information_panel_palette.h"
#include "gui/widgets/maps_style_view.h"
#include "gui/widgets/progress_spinner.h"
#include "gui/widgets/scrolling_label.h"
#include "lts/high_level_machine.h"
#include "pretty_printer/session_printing.h"
#include "processes/compressed_process_name.h"
#include "sessions/session.h"

namespace Corvane::GUI {

namespace {

using PrettyPrinter::detail::Event;
using PrettyPrinter::detail::ProcessName;

QString const components_layout_failed_text = QStringLiteral(
    "Could not layout the graph. This is most likely because the machine has too many components. Try reducing "
    "the size of the machine.");

// The name that stands for a component: the name of the process that a compression was applied to, else
// the machine's own name in the session.
QString vertex_label(ProcessCompiler::Session const& session, boost::intrusive_ptr<Machine> const& machine,
                     bool wrap = false)
{
    // A name of 0 means that the session has no name for this machine, and the machine itself is
    // printed at the end.
    if (unsigned int const name = session.machine_name(machine); name != 0) {
        boost::intrusive_ptr<ProcessCompiler::ProcessName> const process_name = session.uncompile_proc_name(name);
        // The kind has to be tested before the cast, because static_cast checks nothing at run
        // time.
        if (process_name && process_name->kind() == 1) {
            auto const& compressed = static_cast<ProcessCompiler::CompressedProcessName const&>(*process_name);
            // Without an inner name the code falls through to the machine's own label, as it does
            // for names of another kind.
            if (compressed.inner_name() != 0)
                return qpretty_print(ProcessName{compressed.inner_name()}, &session, wrap, false, -1);
        }
    }
    return qpretty_print(machine, &session, wrap, false, -1);
}

// Whether the rule counts as global: at least 0.8 of its format's components that can do anything take part
// in it. `has_events` tells by leaf whether its alphabet is not empty.
bool rule_is_global(HighLevelMachine const& machine, std::vector<bool> const& has_events,
                    HighLevelMachine::RuleIdentifier const& identifier)
{
    HighLevelMachine::Format const& format = machine.compiled_formats()[identifier.format];
    unsigned int active_components = 0;
    // A leaf number beyond the end of the vector counts as inactive instead of being read out of
    // range.
    for (std::uint32_t const leaf : format.components)
        if (leaf < has_events.size() && has_events[leaf])
            ++active_components;
    auto const taking_part = static_cast<double>(format.rules[identifier.rule].component_events.size());
    // With 10 active components the limit is 8, so a rule with 8 participants is global and one
    // with 7 is not. With 2 the limit is 1.6, so a rule that joins both is global. With no active
    // component the limit is 0 and any rule passes.
    return taking_part >= 0.8 * static_cast<double>(active_components);
}

// Removes the edges all of whose rules are global.
void remove_global_edges(HighLevelMachine const& machine, CommunicationGraph& graph)
{
    // Filled in the order of leaf_components, so that a position here is the leaf number that
    // rule_is_global looks up. Computing it once avoids asking for the alphabets again for each
    // rule.
    std::vector<bool> has_events;
    for (HighLevelMachine::Component const& leaf : machine.leaf_components())
        has_events.push_back(!leaf.machine->alphabet(true).empty());
    auto [edge, end] = boost::edges(graph);
    while (edge != end) {
        // The iterator moves on before the edge can be removed, because removal invalidates an
        // iterator that still points to it.
        auto const current = *edge++;
        // One rule that is not global is enough to keep the edge: with 10 active components, an
        // edge with rules of 9 and 2 participants stays. An edge without rules would be removed.
        bool global = true;
        for (HighLevelMachine::RuleIdentifier const& identifier : graph[current])
            if (!rule_is_global(machine, has_events, identifier)) {
                global = false;
                break;
            }
        if (global)
            boost::remove_edge(current, graph);
    }
}

// The index of the last leaf that is the machine.
unsigned int leaf_index(HighLevelMachine const& machine, boost::intrusive_ptr<Machine> const& leaf_machine)
{
    // If no leaf matches, the result is 0, which looks like the first leaf, so callers must pass a
    // machine that is one of the leaves. There is no early exit: a machine found at leaves 1 and 3
    // gives 3.
    unsigned int index = 0;
    auto const& leaves = machine.leaf_components();
    for (unsigned int i = 0; i < leaves.size(); ++i)
        if (leaves[i].machine == leaf_machine)
            index = i;
    return index;
}

} // namespace

// The widgets must exist before they are styled and connected, and the layout starts last, when
// the members that it reads are set. Inside the body, the names session and machine mean the
// parameters.
CommunicationGraphWindow::CommunicationGraphWindow(std::shared_ptr<ProcessCompiler::Session> const& session,
                                                   SessionActionTracker& action_tracker,
                                                   boost::intrusive_ptr<HighLevelMachine> const& machine,
                                                   QWidget* parent)
    : GraphWindow(session, action_tracker, parent), machine(machine)
{
    setupUi(this);
    // Closing the window deletes it, so it has to be created with new and must not be used by its
    // creator after that.
    setAttribute(Qt::WA_DeleteOnClose);
    Theme const& theme = *Theme::instance();
    setPalette(theme.palette());
    setFont(theme.fixed_width_font());

    QPalette palette = information_panel_palette(false);
    informationContainer->setPalette(palette);
    machineName->setPalette(palette);
    machineName->setFont(theme.fixed_width_font());
    machineName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    set_panel_look(palette, theme.fixed_width_font(), alphabetGroupBox, communicationPartnersGroupBox);
    // Changes the local palette after machineName has received its copy, so just the two labels
    // below get the primary text colour.
    palette.setBrush(QPalette::All, QPalette::WindowText, QBrush(theme.primary_text_color(), Qt::SolidPattern));
    for (ScrollingLabel* const label : {communicationPartners, alphabet}) {
        label->setPalette(palette);
        label->setFont(theme.fixed_width_font());
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    // Replaces the general title from setupUi. Unlike vertex_label, this prints the name as it
    // stands and does not look inside a compression.
    if (unsigned int const name = session->machine_name(machine); name != 0)
        setWindowTitle(qpretty_print(ProcessName{name}, SessionState(session.get()), false, false, -1));
    else
        setWindowTitle(QStringLiteral("Unnamed node"));

    // Comes before the split because the sizes are worked out from the splitter's width. At a
    // width of 800 with a handle of 5, the view gets 595 and the side bar 200.
    adjustSize();
    // The handle takes its width from the first part: the side bar gets all of its own.
    splitter->setSizes({splitter->width() - splitter->handleWidth() - 200, 200});

    // These connections are made by signature strings and resolved at run time, so renaming a slot
    // or changing its parameters still compiles but breaks them.
    connect(&scene, SIGNAL(selectionChanged()), this, SLOT(selection_changed()));
    connect(showGlobalEvents, SIGNAL(stateChanged(int)), this, SLOT(set_show_global_events(int)));
    // Nothing is selected yet, so this call hides the information panel until the user picks a
    // vertex.
    selection_changed();

    setup_graph_window(graphGraphicsView, zoomSlider, saveButton);
    start_graph_layout();
}

CommunicationGraphWindow::~CommunicationGraphWindow()
{
    // This has to happen here and not in the base class: by the time a base destructor runs, the
    // graph, the renderer and the machine are gone, and the override of background_layout can no
    // longer be reached.
    finish_layout_thread();
}

// Does the slow part of a layout and leaves its results in graph, renderer and layout_succeeded
// for layout_using_graphviz to pick up. It adds nothing to the scene itself.
void CommunicationGraphWindow::background_layout()
{
    set_spinner_message(QStringLiteral("Laying out"));
    graph = std::make_unique<CommunicationGraph>(high_level_machine_communication_graph(machine));
    if (!show_global_events) {
        // Pruning changes the graph in place, so going back to the full one means building it
        // again. If 4 of 5 edges are global, 1 is left and all 5 return.
        remove_global_edges(*machine, *graph);
        // Too little is left to show how the components talk: show everything.
        if (boost::num_edges(*graph) < 2)
            graph = std::make_unique<CommunicationGraph>(high_level_machine_communication_graph(machine));
    }

    double const dpi = logicalDpiX();
    QFont font = Theme::instance()->fixed_width_font();
    // Changes a copy of the theme's font, for the layout alone; the items on the scene are drawn
    // with the theme's own font.
    font.setFamily(QStringLiteral("Courier"));
    renderer = std::make_unique<RemoteGraphRenderer<CommunicationGraph>>(*graph, QStringLiteral("Communication Graph"),
                                                                         font, 0, dpi);
    // In Graphviz this shape has no outline, which matches the bare text items drawn later.
    renderer->node_shape = QStringLiteral("plaintext");
    // The labels have to be in place before the layout runs, because node sizes, and with them the
    // positions, depend on the text.
    for (auto [vertex, end] = boost::vertices(*graph); vertex != end; ++vertex)
        renderer->vertex_labels[static_cast<int>(renderer->vertex_indices.value(*vertex))] =
            vertex_label(*session, (*graph)[*vertex]);
    layout_succeeded = renderer->layout(canceller);
}

// Exports the graph as it is now, without the edges that pruning removed. Before the first layout
// there is no graph, and the file holds an empty one.
QString CommunicationGraphWindow::write_graph_to_dot_file(QString const& path) const
{
    return write_text_file(path, [this](QTextStream& out) {
        out << "graph G {\n";
        if (graph) {
            // The vertex number serves as the node's identifier, and the edges below refer to the
            // same numbers. An edge between vertices 0 and 1 is written as "0 -- 1", the
            // undirected form that the "graph" keyword requires.
            for (auto [vertex, end] = boost::vertices(*graph); vertex != end; ++vertex)
                out << QString::number(*vertex) << '['
                    << detail::output_attribute(QStringLiteral("label"), vertex_label(*session, (*graph)[*vertex]))
                    << "];\n";
            for (auto [edge, end] = boost::edges(*graph); edge != end; ++edge)
                out << "  " << QString::number(boost::source(*edge, *graph)) << " -- "
                    << QString::number(boost::target(*edge, *graph)) << ";\n";
        }
        out << "}\n";
    });
}

void CommunicationGraphWindow::layout_using_graphviz()
{
    // Without a result there are no positions to draw from, so the renderer is dropped and the
    // method leaves before touching the scene.
    if (layout_ended_without_result(components_layout_failed_text)) {
        renderer.reset();
        return;
    }
    set_spinner_message(QStringLiteral("Rendering"));
    Theme const& theme = *Theme::instance();
    double const s = renderer->scale;
    QRectF const box = renderer->parser->graph_bounding_box();
    // Graphviz measures y upwards while a scene measures it downwards, so heights are subtracted
    // from this value. With a value of 100 and a scale of 2, a centre at y = 30 lands at 140 and
    // one at y = 100 lands at 0.
    double const ury = box.y();

    add_title(box, s, QString());

    for (auto [vertex, end] = boost::vertices(*graph); vertex != end; ++vertex) {
        boost::intrusive_ptr<Machine> const& component = (*graph)[*vertex];
        auto* const item = new ExtendedGraphicsTextItem();
        QPointF const centre = renderer->parser->vertex_center(renderer->vertex_indices.value(*vertex));
        item->setPos(centre.x() * s, (ury - centre.y()) * s);
        item->setMaximumCharacters(-1);
        item->setText(vertex_label(*session, component), QString());
        item->setPen(QPen(theme.primary_text_color()));
        item->setFont(theme.fixed_width_font());
        // Without this flag selection_changed would not find the vertex. The edge paths below do
        // not get it, so a click cannot select them.
        item->setFlag(QGraphicsItem::ItemIsSelectable);
        scene.addItem(item);
        // The scene owns the item, and the map holds a plain pointer to it. This entry and the
        // next are made together, so a machine found through an item also has a vertex number.
        item_machines[item] = component;
        vertex_numbers[component] = *vertex;
    }
    for (auto [edge, end] = boost::edges(*graph); edge != end; ++edge) {
        auto* const path = new QGraphicsPathItem(renderer->edge_painter_path(*edge));
        path->setPen(QPen(theme.primary_text_color()));
        scene.addItem(path);
    }
    // A null rectangle makes the view follow the scene's own rectangle, so the scrollable area
    // fits the items just added.
    graph_view->setSceneRect(QRectF());
    renderer.reset();
    restore_old_session_warning();
}

// Describes a component when exactly one item is selected and that item stands for a vertex. With
// no selection, several items or an item that is not in the map, the panel is hidden.
void CommunicationGraphWindow::selection_changed()
{
    QList<QGraphicsItem*> const selected = scene.selectedItems();
    if (selected.size() != 1 || !item_machines.contains(selected.front())) {
        informationContainer->hide();
        return;
    }
    informationContainer->show();
    boost::intrusive_ptr<Machine> const selected_machine = item_machines.value(selected.front());
    auto const vertex = static_cast<CommunicationGraph::vertex_descriptor>(vertex_numbers.value(selected_machine));
    ProcessCompiler::Session const* const printing_session = session.get();

    machineName->setText(vertex_label(*session, selected_machine, true));
    alphabet->setText(qpretty_print(selected_machine->alphabet(true), printing_session, true, false, -1));

    // A component without edges has no partners to list. Hiding the group also keeps the text of
    // an earlier selection out of sight. This can happen to a component whose edges were all
    // pruned as global.
    if (boost::out_degree(vertex, *graph) == 0) {
        communicationPartnersGroupBox->hide();
        return;
    }
    communicationPartnersGroupBox->show();
    std::ostringstream text;
    {
        // The enclosing block ends the printer's life before the stream is read at the bottom of
        // the method.
        ProcessCompiler::SessionPrinter printer(text, printing_session, true, false, 80);
        unsigned int const selected_leaf = leaf_index(*machine, selected_machine);
        for (auto [edge, end] = boost::out_edges(vertex, *graph); edge != end; ++edge) {
            // For an out-edge, target gives the far end even in an undirected graph, so this is
            // the partner and not the selected component.
            boost::intrusive_ptr<Machine> const& partner = (*graph)[boost::target(*edge, *graph)];
            printer << vertex_label(*session, partner).toStdString() << ": " << PrettyPrinter::new_line;
            printer.indent();
            unsigned int const partner_leaf = leaf_index(*machine, partner);
            BitSet shared;
            // In the order of the events' values: the rules follow the events' numbers.
            std::vector<std::pair<unsigned int, unsigned int>> pairs;
            for (HighLevelMachine::RuleIdentifier const& identifier : (*graph)[*edge]) {
                HighLevelMachine::Format const& format = machine->compiled_formats()[identifier.format];
                HighLevelMachine::Rule const& rule = format.rules[identifier.rule];
                // The lookup takes two steps: from the leaf number to the component's place in
                // this format, then to the event that the component performs in the rule.
                unsigned int const selected_event =
                    rule.event_for_component(format.on_index_of_component(selected_leaf));
                unsigned int const partner_event = rule.event_for_component(format.on_index_of_component(partner_leaf));
                // A leaf that takes no part in the rule (possible only where two leaves are one machine).
                if (selected_event == INVALID_EVENT || partner_event == INVALID_EVENT)
                    continue;
                // If both sides perform event 5, it goes into the shared set, where repeats from
                // further rules collapse. If the selected component performs 5 and the partner 7,
                // the pair (5, 7) is kept, with the selected side first.
                if (selected_event == partner_event) {
                    shared.insert(selected_event);
                    continue;
                }
                pairs.emplace_back(selected_event, partner_event);
            }
            bool pair_written = false;
            for (auto const& [selected_event, partner_event] :
                 PrettyPrinter::pairs_in_value_order(printing_session, std::move(pairs))) {
                // The separator goes before each pair but the first. The same flag later tells
                // whether the shared set needs one in front of it.
                if (pair_written)
                    printer << ", " << PrettyPrinter::break_point;
                printer << "(" << Event{selected_event} << ", " << Event{partner_event} << ")";
                pair_written = true;
            }
            if (!shared.empty()) {
                if (pair_written)
                    printer << ", " << PrettyPrinter::new_line;
                printer << PrettyPrinter::detail::EventSet{shared};
            }
            printer << PrettyPrinter::new_line;
            printer.outdent();
        }
    }
    communicationPartners->setText(QString::fromStdString(text.str()));
}

void CommunicationGraphWindow::set_show_global_events(int new_state)
{
    // Stored before the layout is started, so that background_layout reads the new choice. Any
    // state other than Checked counts as off.
    show_global_events = new_state == Qt::Checked;
    start_graph_layout();
}

} // namespace Corvane::GUI
