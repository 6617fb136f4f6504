// The machine graph window: states, transitions and the highlighted behaviour of a tabular machine, the
// enumeration of other machines from the opening node, the title, the state panel, the size limit and
// failures of the enumeration.
#include <QAbstractButton>
#include <QFrame>
#include <QGraphicsPathItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsSimpleTextItem>
#include <QMessageBox>
#include <QSplitter>

#include "event_loop.h"
#include "graph_window_fixture.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"
#include "gui/debug_viewer/graph_node_item.h"
#include "gui/widgets/progress_spinner.h"
#include "layout_fixtures.h"
#include "lts/int_node.h"
#include "pictures.h"
#include "refinement/counterexamples/behaviour.h"
#include "core/theme.h"

namespace Corvane::GUI {
namespace {

using Testing::GraphWindowTest;

// Makes the node list a behaviour is built from, one IntNode for each number. A negative number
// becomes a null pointer, the mark of a missing node: {2, -1} gives state 2 followed by null.
std::vector<std::unique_ptr<Node>> path_of(std::initializer_list<int> states)
{
    std::vector<std::unique_ptr<Node>> path;
    for (int const state : states)
        path.push_back(state < 0 ? nullptr : std::make_unique<IntNode>(static_cast<unsigned int>(state)));
    return path;
}

// Gives the tests the states of M by what they offer and the drawn colours by transition, so that
// no expectation rests on a state number or on a position in the scene.
class MachineGraphWindowTest : public GraphWindowTest {
protected:
    // The states of M: the root, the state after a that offers a and b ("choice") and the one that offers c.
    struct MStates {
        unsigned int root, choice, other;
    };
    // Finds the states by walking from the root instead of naming numbers, which depend on how M
    // was compiled. The numbers hold for this table alone.
    MStates m_states(TabularEnumeratedMachine& m)
    {
        unsigned int const root = m.enumerated_root_node();
        // M is nondeterministic on a, so two states are reached. In a set of two, begin and rbegin
        // are the two different members.
        std::set<unsigned int> const after_a = m.enumerated_afters(root, event("a"));
        EXPECT_EQ(after_a.size(), 2u);
        unsigned int const first = *after_a.begin(), second = *after_a.rbegin();
        // Offering b decides which one is the choice; the remaining state is the one for c by
        // elimination.
        bool const first_is_choice = m.enumerated_initials(first).member(event("b"));
        return {root, first_is_choice ? first : second, first_is_choice ? second : first};
    }

    // The colour of each drawn transition by (source, event, target), and the checks that every transition
    // is drawn as a line, an arrow head and a label of one colour.
    std::map<std::tuple<unsigned int, unsigned int, unsigned int>, QColor> edge_colours(MachineGraphWindow& window,
                                                                                      TabularEnumeratedMachine& m)
    {
        // The three lists are read in parallel: entry t of each is taken to belong to transition t
        // of the machine, so the items must come in the order of transitions().
        auto const lines = items<QGraphicsPathItem>(window);
        auto const heads = items<QGraphicsPolygonItem>(window);
        auto const labels = items<QGraphicsSimpleTextItem>(window);
        std::size_t const count = m.transition_count();
        EXPECT_EQ(lines.size(), count);
        EXPECT_EQ(heads.size(), count);
        EXPECT_EQ(labels.size(), count);
        std::map<std::tuple<unsigned int, unsigned int, unsigned int>, QColor> colours;
        // The differing count has already failed the test. Going on would index past the end of a
        // shorter list, so the caller gets an empty map, on which at() throws.
        if (lines.size() != count || heads.size() != count || labels.size() != count)
            return colours;
        for (unsigned int t = 0; t < count; ++t) {
            QColor const colour = lines[t]->pen().color();
            EXPECT_EQ(heads[t]->brush().color(), colour);
            EXPECT_EQ(labels[t]->brush().color(), colour);
            // A line with an empty path would still be counted above although it shows nothing.
            EXPECT_FALSE(lines[t]->path().isEmpty());
            auto const& transition = m.transitions()[t];
            // The source comes from the graph interface, which takes the transition's index; the
            // event and the target come from the entry itself. All three are in the key because M
            // has two transitions from the root on a.
            colours[{boost::source(t, &m), transition.event, transition.target}] = colour;
            EXPECT_EQ(labels[t]->text(), QString::fromStdString(
                                             session()->uncompile_event(transition.event)->to_string(session().get(), false)));
        }
        return colours;
    }

    static QColor const& highlight() { return Theme::instance()->machine_hierarchy_edge_color(); }
    static QColor const& plain() { return Theme::instance()->primary_text_color(); }
};

// Opens M with a looping behaviour and checks the whole drawing: outlines, transition colours,
// title and tooltip. The expected highlight is the behaviour's step together with the step that
// closes its loop.
TEST_F(MachineGraphWindowTest, TabularMachineIsDrawnWithTheLoopOfItsBehaviourHighlighted)
{
    boost::intrusive_ptr<Machine> const m = machine("M");
    TabularEnumeratedMachine& table = tabular(m);
    auto const [root, choice, other] = m_states(table);
    unsigned int const a = event("a"), b = event("b"), c = event("c");
    // One step root -a-> choice, repeated: the loop closes with choice -a-> root.
    LoopBehaviour const behaviour(m, path_of({static_cast<int>(root), static_cast<int>(choice)}), {a}, 0);

    std::unique_ptr<Node> const start = m->root_node();
    // Built directly, with the behaviour as the sixth argument. The QPointer turns null if the
    // window is deleted, so waiting on it never touches a dead window.
    QPointer<MachineGraphWindow> const window =
        new MachineGraphWindow(session(), tracker, ProcessCompiler::SemanticModel::T, m, *start, &behaviour, nullptr);
    // Read before show(), so the size of the second pane must already be set by the constructor.
    EXPECT_EQ(window->findChild<QSplitter*>("splitter")->sizes().at(1), 250);
    window->show();
    ASSERT_TRUE(wait_until_drawn(window));
    // The fixture's list holds the stages without the ellipsis, in the order they were announced;
    // the spinner itself still shows the last one, with the ellipsis.
    EXPECT_EQ(spinner_messages, QStringList({"Enumerating", "Laying out", "Rendering"}));
    EXPECT_EQ(window->findChild<ProgressSpinner*>()->message(), "Rendering\u2026");
    EXPECT_EQ(window->windowTitle(), "M");

    auto const nodes = items<GraphNodeItem>(*window);
    ASSERT_EQ(nodes.size(), table.state_count());
    for (GraphNodeItem* const node : nodes) {
        auto const state = static_cast<IntNode const*>(node->node())->state();
        // The error colour marks the root here and is no sign of a failure; the other states have
        // the plain outline.
        EXPECT_EQ(node->pen().color(), state == root ? Theme::instance()->error_color() : plain()) << state;
        EXPECT_TRUE(node->flags() & QGraphicsItem::ItemIsSelectable);
    }

    auto const colours = edge_colours(*window, table);
    std::map<std::tuple<unsigned int, unsigned int, unsigned int>, QColor> const expected = {
        {{root, a, choice}, highlight()}, // the behaviour's step
        {{choice, a, root}, highlight()}, // the loop's closing step
        {{root, a, other}, plain()},      // differs from the step only in its target
        {{other, c, root}, plain()},
    };
    // at() throws for a transition that was not drawn, which fails the test instead of comparing
    // with a default colour.
    for (auto const& [transition, colour] : expected)
        EXPECT_EQ(colours.at(transition), colour);
    // The target of b has no name in MStates, so it is looked up. There must be exactly one, since
    // the key below is made from the first.
    auto const from_choice_on_b = table.enumerated_afters(choice, b);
    ASSERT_EQ(from_choice_on_b.size(), 1u);
    EXPECT_EQ(colours.at({choice, b, *from_choice_on_b.begin()}), plain());

    auto const titles = items<ExtendedGraphicsTextItem>(*window);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0]->text(), "M");
    EXPECT_FALSE(titles[0]->flags() & QGraphicsItem::ItemIsSelectable);
    // Just the heading and the indent of the next line are fixed; the wording of the behaviour's
    // description is left open.
    EXPECT_TRUE(titles[0]->toolTip().startsWith("Highlighting the behaviour:\n    ")) << titles[0]->toolTip().toStdString();
    Testing::save_picture(*window, 76, "machine_graph_with_behaviour");
}

// Takes the selection through none, one, two, none, one and none again. The panel has to be
// visible exactly when one state is selected.
TEST_F(MachineGraphWindowTest, SelectingOneStateShowsItsPanelWithoutTheGraphButton)
{
    QPointer<MachineGraphWindow> const window = open_machine_graph(machine("M"));
    ASSERT_TRUE(wait_until_drawn(window));
    auto* const panel = window->findChild<QFrame*>("informationContainer");
    auto* const graph_button = window->findChild<QAbstractButton*>("viewGraphButton");
    // The button has to exist although it stays hidden; a null pointer would crash the visibility
    // check below.
    ASSERT_NE(graph_button, nullptr);
    EXPECT_FALSE(panel->isVisible());

    auto const nodes = items<GraphNodeItem>(*window);
    ASSERT_GE(nodes.size(), 2u);
    nodes[0]->setSelected(true);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(graph_button->isVisible());
    Testing::save_picture(*window, 76, "machine_graph_state_selected");

    // setSelected adds to the selection and does not replace it, so both states are selected now.
    nodes[1]->setSelected(true);
    EXPECT_FALSE(panel->isVisible()) << "two states";
    // Without this the first state would stay selected, and selecting the second again would
    // change nothing.
    scene(*window).clearSelection();
    nodes[1]->setSelected(true);
    EXPECT_TRUE(panel->isVisible());
    // A click on an edge or an empty place clears the selection: edges cannot be selected.
    EXPECT_FALSE(items<QGraphicsPathItem>(*window).front()->flags() & QGraphicsItem::ItemIsSelectable);
    scene(*window).clearSelection();
    EXPECT_FALSE(panel->isVisible());
}

// Opens a machine that is not in tabular form, at a node other than its root, with a behaviour
// that begins before that node. The states drawn are those of a table made by the enumeration, not
// the chain's own nodes.
TEST_F(MachineGraphWindowTest, OtherMachinesAreEnumeratedFromTheOpeningNode)
{
    boost::intrusive_ptr<Machine> const chain = machine("(a -> b -> STOP) ||| (c -> STOP)");
    // A precondition of the test: a tabular machine would take the case already covered with M.
    ASSERT_EQ(chain->view_as_tabular_enumerated_machine(), nullptr);
    std::unique_ptr<Node> const root = chain->root_node();
    std::vector<std::unique_ptr<Node>> after_a = chain->afters(*root, event("a"));
    ASSERT_EQ(after_a.size(), 1u);
    std::vector<std::unique_ptr<Node>> path;
    // Clones, because the path owns its nodes while after_a[0] is still needed as the opening
    // node.
    path.push_back(root->clone());
    path.push_back(after_a[0]->clone());
    TraceBehaviour const behaviour(chain, path, {event("a")}, 0);

    // From the node after a: (b -> STOP ||| c -> STOP) has four states.
    QPointer<MachineGraphWindow> const window = open_machine_graph(chain, &behaviour, after_a[0].get());
    ASSERT_TRUE(wait_until_drawn(window));
    EXPECT_EQ(spinner_messages, QStringList({"Enumerating", "Laying out", "Rendering"}));
    EXPECT_EQ(window->windowTitle(), "Unnamed node");
    auto const nodes = items<GraphNodeItem>(*window);
    // The number shows where the enumeration began: from the chain's own root there would be 3 * 2
    // = 6 states, after a there are 2 * 2 = 4.
    ASSERT_EQ(nodes.size(), 4u);
    int error_outlines = 0;
    for (GraphNodeItem* const node : nodes) {
        auto* const table = node->machine()->view_as_tabular_enumerated_machine();
        // The cast of the node to IntNode below relies on the drawn machine being tabular.
        ASSERT_NE(table, nullptr);
        bool const is_root = static_cast<IntNode const*>(node->node())->state() == table->enumerated_root_node();
        if (node->pen().color() == Theme::instance()->error_color()) {
            ++error_outlines;
            EXPECT_TRUE(is_root);
        }
    }
    // The check in the loop would also pass if no state had the error colour; the count makes sure
    // that the root has it.
    EXPECT_EQ(error_outlines, 1);
    // The behaviour's one step, a, leads to the opening node and is not part of the drawn graph,
    // so nothing is highlighted, though the tooltip still describes the behaviour.
    for (QGraphicsPathItem* const line : items<QGraphicsPathItem>(*window))
        EXPECT_EQ(line->pen().color(), plain());
    EXPECT_TRUE(items<ExtendedGraphicsTextItem>(*window).at(0)->toolTip().startsWith("Highlighting the behaviour:"));
}

// Behaviours that cannot be followed through the machine highlight nothing.
TEST_F(MachineGraphWindowTest, BehavioursThatCannotBeFollowedHighlightNothing)
{
    boost::intrusive_ptr<Machine> const m = machine("M");
    auto const [root, choice, other] = m_states(tabular(m));
    unsigned int const a = event("a"), b = event("b");
    struct Case {
        char const* name;
        std::unique_ptr<Behaviour> behaviour;
        // Whether the tooltip is expected to carry the behaviour's description.
        bool described;
    };
    // Filled by push_back, which moves: a Case owns its behaviour through a unique_ptr and cannot
    // be copied out of an initializer list.
    std::vector<Case> cases;
    cases.push_back({"first node missing", std::make_unique<TraceBehaviour>(m, path_of({-1, int(choice)}),
                                                                             std::vector<unsigned int>{a}, 0),
                     true});
    // The last argument is the loop's start as an index into the path: 1 is the second node, null
    // like the first.
    cases.push_back({"loop start and all before it missing",
                     std::make_unique<LoopBehaviour>(m, path_of({-1, -1}), std::vector<unsigned int>{a}, 1), true});
    // b is not possible from the root: no node can stand for the missing one.
    cases.push_back({"no successor", std::make_unique<TraceBehaviour>(m, path_of({int(root), -1}),
                                                                       std::vector<unsigned int>{b}, 0),
                     false});
    for (Case const& test : cases) {
        SCOPED_TRACE(test.name);
        // The list is shared by all windows of the test, so each case starts with an empty one.
        spinner_messages.clear();
        QPointer<MachineGraphWindow> const window = open_machine_graph(m, test.behaviour.get());
        ASSERT_TRUE(wait_until_drawn(window));
        for (QGraphicsPathItem* const line : items<QGraphicsPathItem>(*window))
            EXPECT_EQ(line->pen().color(), plain());
        QString const tip = items<ExtendedGraphicsTextItem>(*window).at(0)->toolTip();
        // Compared in both directions: the last case fails if the description does appear.
        EXPECT_EQ(tip.startsWith("Highlighting the behaviour:"), test.described) << tip.toStdString();
        // Closed and waited for, so that the next case does not open beside this window.
        window->close();
        ASSERT_TRUE(wait_until_closed(window));
    }
}

TEST_F(MachineGraphWindowTest, MachinesAboveTheSizeLimitAreNotSentToTheLayoutProgram)
{
    // 2^15 states.
    boost::intrusive_ptr<Machine> const big = machine("||| i : {0..14} @ a -> STOP");
    Testing::FakeLayoutProgram const layout(QStringLiteral("touch \"$DIR/ran\"\nexec dot \"$@\""));
    std::pair<QString, QString> message;
    // Set up before the window opens, because the box appears while the test is waiting for the
    // window to close. The texts are read before the click, which dismisses the box.
    answer_next_dialog([&message](QWidget& box) {
        message = {box.windowTitle(), static_cast<QMessageBox&>(box).text()};
        static_cast<QMessageBox&>(box).button(QMessageBox::Ok)->click();
    });
    QPointer<MachineGraphWindow> const window = open_machine_graph(big);
    ASSERT_TRUE(wait_until_closed(window));
    EXPECT_EQ(message.first, "Layout Failed");
    EXPECT_EQ(message.second, "Could not layout the graph. This is most likely because the graph has too many "
                              "transitions or states to successfully draw. Try reducing the size of the machine.");
    EXPECT_FALSE(QFile::exists(layout.folder() + "/ran"));
    EXPECT_FALSE(spinner_messages.contains("Laying out"));
}

// A session whose enumeration fails with an error of the engine.
class FailingEnumerationSession : public ProcessCompiler::CSP::CSPSession {
public:
    std::unique_ptr<Operator> operator_to_perform_compression(boost::intrusive_ptr<ProcessCompiler::Compression> const&,
                                                              ProcessCompiler::SemanticModel, MachinePtr const&,
                                                              Node const&) const override
    {
        // The text x has to arrive unchanged in the message box.
        throw std::runtime_error("x");
    }
};

TEST_F(MachineGraphWindowTest, AnErrorWhileEnumeratingIsReportedAndTheWindowCloses)
{
    auto const failing = std::make_shared<FailingEnumerationSession>();
    failing->load_strings_as_file("graphs.csp", {{"graphs.csp", Testing::script}});
    boost::intrusive_ptr<Machine> const three =
        failing->parse_process("Three").first->evaluate_to_machine(*failing, ProcessCompiler::SemanticModel::T, nullptr);
    // The failing override can matter only if there is still something to enumerate, so the
    // machine must not be tabular yet.
    ASSERT_EQ(three->view_as_tabular_enumerated_machine(), nullptr);
    tracker.new_session_created(*failing);

    std::pair<QString, QString> message;
    answer_next_dialog([&message](QWidget& box) {
        message = {box.windowTitle(), static_cast<QMessageBox&>(box).text()};
        static_cast<QMessageBox&>(box).button(QMessageBox::Ok)->click();
    });
    std::unique_ptr<Node> const root = three->root_node();
    // Built directly because the window needs the failing session in place of the fixture's.
    QPointer<GraphWindow> const window =
        new MachineGraphWindow(failing, tracker, ProcessCompiler::SemanticModel::T, three, *root, nullptr, nullptr);
    window->show();
    ASSERT_TRUE(wait_until_closed(window));
    // The title is the same as for the size limit, but the text is the exception's own.
    EXPECT_EQ(message, std::make_pair(QStringLiteral("Layout Failed"), QStringLiteral("x")));
}

} // namespace
} // namespace Corvane::GUI
