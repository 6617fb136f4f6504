// The error items and the explanation of what SPEC allowed, made directly over behaviours of the panels'
// script and counterexample items of its checks.
#include <cmath>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QMenu>

#include <gtest/gtest.h>

#include "core/input/interactive_assertion.h"
#include "core/pretty_print.h"
#include "core/theme.h"
#include "gui/debug_viewer/counterexample_item.h"
#include "gui/debug_viewer/error_items/loop_behaviour_error_item.h"
#include "gui/debug_viewer/error_items/min_acceptance_behaviour_error_item.h"
#include "gui/debug_viewer/error_items/specification_explanation_behaviour_error_item.h"
#include "gui/debug_viewer/error_items/text_behaviour_error_item.h"
#include "gui/debug_viewer/error_items/trace_behaviour_error_item.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"
#include "gui/debug_viewer/graph_edge_item.h"
#include "gui/debug_viewer/graph_edge_item_label.h"
#include "gui/debug_viewer/graph_node_item.h"
#include "lts/events.h"
#include "panels_fixture.h"
#include "stand_ins.h"

namespace Corvane::GUI::Testing {
namespace {

// Makes a new item over the script's stored check and counterexample at each call and leaves it to
// the caller. The item is not divided yet, so its alphabet is empty until the test calls divide on
// it.
std::unique_ptr<CounterexampleItem> counterexample_item(QString const& assertion)
{
    return std::make_unique<CounterexampleItem>(script().checked(assertion), script().counterexample(assertion),
                                                script().tracker(), nullptr);
}

// The text expected for an event set, made by the printer itself so that the tests do not spell
// out its layout. With wrap a long set is broken by line feeds, without it the set stays on one
// line.
QString printed(BitSet const& events, bool wrap)
{
    return qpretty_print(events, SessionState(script().compiler_session().get()), wrap, false, -1);
}

BitSet events(std::initializer_list<char const*> names)
{
    BitSet set;
    for (char const* name : names)
        set.insert(script().event(name));
    return set;
}

// The machine and the item are made anew for each test, so a division in one test does not fill
// the alphabet that another finds empty.
class ErrorItems : public ::testing::Test {
protected:
    MachinePtr ring = script().machine("RING(99, 0)");
    unsigned int x = script().event("x");
    std::unique_ptr<CounterexampleItem> item = counterexample_item(QStringLiteral("TSPEC [T= TIMPL"));
};

TEST_F(ErrorItems, ConstructMakesTheItemOfTheBehavioursType)
{
    std::vector<unsigned int> const trace{x, x};
    TraceBehaviour const trace_behaviour(ring, path_of(ring, trace), trace, x);
    MinAcceptanceBehaviour const acceptance(ring, path_of(ring, trace), trace, BitSet());
    DivergenceBehaviour const divergence(ring, path_of(ring, trace), trace);
    LoopBehaviour const loop(ring, path_of(ring, trace), trace, 1);
    std::shared_ptr<ProcessCompiler::Session> const& session = script().compiler_session();

    // The items are made without a parent, so this pointer alone owns them and each reset deletes
    // the one before. The raw pointer diverges below is therefore good only until the next reset.
    std::unique_ptr<BehaviourErrorItem> made(BehaviourErrorItem::construct(trace_behaviour, session, *item, nullptr));
    EXPECT_NE(dynamic_cast<TraceBehaviourErrorItem*>(made.get()), nullptr);
    EXPECT_FALSE(made->hide_last_node());
    made.reset(BehaviourErrorItem::construct(acceptance, session, *item, nullptr));
    EXPECT_NE(dynamic_cast<MinAcceptanceBehaviourErrorItem*>(made.get()), nullptr);
    EXPECT_FALSE(made->hide_last_node());
    made.reset(BehaviourErrorItem::construct(divergence, session, *item, nullptr));
    auto* const diverges = dynamic_cast<DivergenceBehaviourErrorItem*>(made.get());
    ASSERT_NE(diverges, nullptr);
    EXPECT_FALSE(made->hide_last_node());
    EXPECT_EQ(diverges->text(), "Diverges");
    // The width hint is the text's plus 5 and the height hint is the text's own: a text 60 by 14
    // asks for 65 by 14.
    QSizeF const text_size = QFontMetricsF(diverges->text_item()->font()).size(0, QStringLiteral("Diverges"));
    EXPECT_EQ(diverges->sizeHint(Qt::PreferredSize), QSizeF(text_size.width() + 5, text_size.height()));
    made.reset(BehaviourErrorItem::construct(loop, session, *item, nullptr));
    EXPECT_NE(dynamic_cast<LoopBehaviourErrorItem*>(made.get()), nullptr);
    // Of the four items this one alone has the row's last node hidden. It asks for no room either,
    // as it draws its way back over the nodes and edges that the row has placed.
    EXPECT_TRUE(made->hide_last_node());
    EXPECT_EQ(made->sizeHint(Qt::PreferredSize), QSizeF(0, 0));
}

TEST_F(ErrorItems, AcceptanceOrRefusalAgainstTheAlphabetAtCreation)
{
    // None of these events is in the alphabet that the division finds, {x, y, z}. A refusal worked
    // out after the division would thus be {x, y, z}, which tells it apart from the "{}" that the
    // early item must keep. The long names also make the wrapped text differ from the plain one.
    BitSet const long_events = events({"long_event_number_one_with_a_name_of_many_letters",
                                       "long_event_number_two_with_a_name_of_many_letters",
                                       "long_event_number_three_with_a_name_of_many_letters"});
    std::vector<unsigned int> const trace{x};
    MinAcceptanceBehaviour const behaviour(ring, path_of(ring, trace), trace, long_events);
    // Made before the division: the alphabet is still empty, and so is the refusal for good.
    MinAcceptanceBehaviourErrorItem early(behaviour, script().compiler_session(), *item, nullptr);
    // The text is there before a mode has been set, on one line; setting the mode, even to
    // acceptances, prints it again with wrapping.
    EXPECT_EQ(early.text(), printed(long_events, false));
    EXPECT_FALSE(early.text().contains('\n'));
    early.set_event_set_mode(CounterexampleItem::minimal_acceptances);
    EXPECT_EQ(early.text(), printed(long_events, true));
    EXPECT_TRUE(early.text().contains('\n'));

    // Both items refer to this one counterexample item, so the division changes the alphabet under
    // the early one as well. Only the item made afterwards gets its refusal from the full
    // alphabet.
    ASSERT_TRUE(divide(*item));
    ASSERT_EQ(item->alphabet(), events({"x", "y", "z"}));
    early.set_event_set_mode(CounterexampleItem::maximal_refusals);
    EXPECT_EQ(early.text(), "{}");

    // Made after it: every event of the alphabet outside the acceptance.
    MinAcceptanceBehaviour const accepting_x(ring, path_of(ring, trace), trace, events({"x"}));
    MinAcceptanceBehaviourErrorItem late(accepting_x, script().compiler_session(), *item, nullptr);
    late.set_event_set_mode(CounterexampleItem::maximal_refusals);
    EXPECT_EQ(late.text(), "{y, z}");
    // A value other than the two modes used above leaves the text as it was.
    late.set_event_set_mode(static_cast<CounterexampleItem::EventSetMode>(7));
    EXPECT_EQ(late.text(), "{y, z}");

    // "Copy Acceptance Set" copies what is shown.
    QMenu menu;
    late.add_actions(menu);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions().front()->text(), "Copy Acceptance Set");
    // The trigger runs the copy at once, so the clipboard can be read on the next line without
    // handling events.
    menu.actions().front()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "{y, z}");

    // An empty acceptance refuses the whole alphabet: {x, y, z} without {} is {x, y, z}.
    MinAcceptanceBehaviour const deadlocked(ring, path_of(ring, trace), trace, BitSet());
    MinAcceptanceBehaviourErrorItem refusing_all(deadlocked, script().compiler_session(), *item, nullptr);
    refusing_all.set_event_set_mode(CounterexampleItem::maximal_refusals);
    EXPECT_EQ(refusing_all.text(), "{x, y, z}");
}

TEST_F(ErrorItems, TraceItemDrawsTheErrorEventAsAnEdge)
{
    std::vector<unsigned int> const trace{x};
    TraceBehaviour const behaviour(ring, path_of(ring, trace), trace, x);
    TraceBehaviourErrorItem error(behaviour, script().compiler_session(), *item, nullptr);
    ASSERT_NE(error.edge(), nullptr);
    GraphEdgeItemLabel const* const label = error.edge()->label();
    EXPECT_EQ(label->text(), "x");
    EXPECT_EQ(error.edge()->edgePen().color(), Theme::instance()->error_color());
    // The hint is cut to whole numbers after the sums, not rounded: a label 30.6 by 12.8 gives
    // 50.6 and 21.8, hence (50, 21).
    double const w = label->boundingRect().width();
    double const h = label->boundingRect().height();
    // For a label 30 by 12: (50, 21).
    EXPECT_EQ(error.sizeHint(Qt::PreferredSize), QSizeF(int(w + 20), int(h + 9)));

    // The edge takes the full width at y = 0, whatever the height of the geometry. The label's x
    // is half the width less 5, 80 / 2 - 5 = 35, and for a label 12 high its y is -6 - 4 = -10,
    // above the line.
    error.setGeometry(QRectF(0, 0, 80, 10));
    EXPECT_EQ(error.edge()->line(), QLineF(0, 0, 80, 0));
    EXPECT_EQ(label->pos(), QPointF(35, -h / 2 - 4));

    // With 0 as the error event the item makes no edge, no child and no claim to room, so whoever
    // calls edge() has to reckon with null.
    TraceBehaviour const without_event(ring, path_of(ring, trace), trace, 0);
    TraceBehaviourErrorItem empty(without_event, script().compiler_session(), *item, nullptr);
    EXPECT_EQ(empty.edge(), nullptr);
    EXPECT_EQ(empty.sizeHint(Qt::PreferredSize), QSizeF(0, 0));
    EXPECT_TRUE(empty.childItems().isEmpty());
}

// A row of nine nodes 40 apart joined by eight edges, as a behaviour row places them; edge 6 is dashed
// and without an arrow head.
class LoopRow : public ErrorItems {
protected:
    // The members below are already initialised when this body runs. The scene takes the row, and
    // the nodes and edges are children of the row, so destroying the scene deletes them.
    LoopRow()
    {
        scene.addItem(row);
        for (int i = 0; i < 9; ++i) {
            auto* const node = new GraphNodeItem(nullptr, row);
            // A node lies around its position: 20 high at y = 0, its top is at -10, which is the y
            // that target() looks for.
            node->setSize(QSizeF(20, 20));
            node->setPos(40 * i, 0);
            nodes.append(node);
        }
        for (int i = 0; i < 8; ++i) {
            auto* const edge = new GraphEdgeItem(row);
            // A known colour to start from, so that the tests can tell the edges the loop has
            // recoloured from those it left alone.
            edge->setEdgePen(QPen(Qt::black));
            edge->setStart(nodes[i]);
            edge->setEnd(nodes[i + 1]);
            edges.append(edge);
        }
        // The odd edge out lies inside the loop, which starts at step 4. It shows that recolouring
        // keeps the line's style while the arrow head is switched on.
        edges[6]->setEdgePen(QPen(Qt::DashLine));
        edges[6]->setShowArrow(false);
    }

    // The node whose top centre the arrow head points at.
    int target(LoopBehaviourErrorItem const& loop) const
    {
        // The first element of the arrow head's path is its tip. It is in the loop item's
        // coordinates and must be mapped to the row's, in which the nodes are placed. Null nodes
        // are passed over, and -1, which no case expects, tells that the tip is on no node.
        QPointF const tip = loop.mapToItem(row, loop.arrow_head()->path().elementAt(0));
        for (int i = 0; i < nodes.size(); ++i)
            if (nodes[i] != nullptr && tip == QPointF(40 * i, -10))
                return i;
        return -1;
    }

    // The round brackets matter: braces would make a list of the two numbers 8 and x instead of
    // eight times x. The trace must also stay declared before the behaviour, whose initialiser
    // reads it.
    std::vector<unsigned int> trace = std::vector<unsigned int>(8, x);
    LoopBehaviour behaviour{ring, path_of(ring, trace), trace, 4};
    QGraphicsScene scene;
    QGraphicsRectItem* row = new QGraphicsRectItem;
    QList<GraphNodeItem*> nodes;
    QList<GraphEdgeItem*> edges;
};

// The loop goes back to step 4, and the columns in {1, 6} count only while taus are viewed.
// Without taus column 1 lies before the target and drops out, 4 - 1 = 3, while column 6 lies
// behind it and changes nothing. With taus the target stays 4. An offset shifts the result: 2 + 4
// - 1 = 5.
TEST_F(LoopRow, TargetCountsDrawnColumnsOnly)
{
    struct Case {
        bool view_taus;
        unsigned int offset;
        int target;
    };
    for (Case const& c : {Case{false, 0, 3}, Case{true, 0, 4}, Case{false, 2, 5}}) {
        auto* const loop = new LoopBehaviourErrorItem(behaviour, script().compiler_session(), *item, row);
        loop->set_view_taus(c.view_taus);
        loop->relayout(c.offset, edges, nodes, {1, 6});
        EXPECT_EQ(target(*loop), c.target) << c.view_taus << " " << c.offset;
        // Each loop leaves the row before the next is made. The check above is an EXPECT, so the
        // delete is reached even when it fails.
        delete loop;
    }
}

TEST_F(LoopRow, MissingTargetWalksBackToTheNearestNode)
{
    // Deleting a node takes it out of the row but not out of the list, so the entry has to be set
    // to null by hand before relayout reads it.
    delete nodes[4];
    nodes[4] = nullptr;
    delete nodes[3];
    nodes[3] = nullptr;
    LoopBehaviourErrorItem loop(behaviour, script().compiler_session(), *item, row);
    loop.relayout(0, edges, nodes, {});
    // The target 4 is null and so is 3, which leaves 2. The recolouring moves with the target:
    // edge 2, which leaves that node, is in the error colour, and edge 1 before it keeps its
    // black.
    EXPECT_EQ(target(loop), 2);
    EXPECT_EQ(edges[1]->edgePen().color(), QColor(Qt::black));
    EXPECT_EQ(edges[2]->edgePen().color(), Theme::instance()->error_color());
}

TEST_F(LoopRow, RecoloursTheLoopAndDrawsTheWayBack)
{
    LoopBehaviourErrorItem loop(behaviour, script().compiler_session(), *item, row);
    loop.relayout(0, edges, nodes, {});
    QColor const& error = Theme::instance()->error_color();
    // Edges 0 to 3 lead up to the loop and stay black; 4 to 7 form it. Edge 6 started without an
    // arrow head and must have one now.
    for (int i = 0; i < edges.size(); ++i) {
        EXPECT_EQ(edges[i]->edgePen().color(), i >= 4 ? error : QColor(Qt::black)) << i;
        EXPECT_TRUE(edges[i]->showArrow()) << i;
    }
    EXPECT_EQ(edges[6]->edgePen().style(), Qt::DashLine);
    // The arrow head is filled solid even though the edge's line is dashed.
    EXPECT_EQ(edges[6]->arrowBrush(), QBrush(error, Qt::SolidPattern));
    EXPECT_EQ(edges[6]->label()->pen().color(), error);

    // An equilateral arrow head of side 10 on the top of node 4, and the line from the row's end up to 15
    // above the node, back, and down onto it.
    QPainterPath const head = loop.arrow_head()->path();
    // Four elements for three corners: the tip, the two base corners and the closing line back to
    // the tip.
    ASSERT_EQ(head.elementCount(), 4);
    // Node 4 is at x = 4 * 40 = 160 and its top at -10. The height of the head is 10 * cos 30°,
    // about 8.66, so the base lies at y = -18.66 from x = 155 to 165.
    QPointF const p(160, -10);
    EXPECT_EQ(QPointF(head.elementAt(0)), p);
    EXPECT_NEAR(head.elementAt(1).x, p.x() - 5, 1e-9);
    EXPECT_NEAR(head.elementAt(1).y, p.y() - 10 * std::cos(M_PI / 6), 1e-9);
    EXPECT_NEAR(head.elementAt(2).x, p.x() + 5, 1e-9);
    QPainterPath const line = loop.loop_line()->path();
    ASSERT_EQ(line.elementCount(), 4);
    QPointF const end = edges.last()->line().p2();
    // Up is towards smaller y: from the end of the last edge the line rises to -10 - 15 = -25,
    // runs back to x = 160 and comes down to -10, where the arrow head's tip is.
    EXPECT_EQ(QPointF(line.elementAt(0)), end);
    EXPECT_EQ(QPointF(line.elementAt(1)), QPointF(end.x(), p.y() - 15));
    EXPECT_EQ(QPointF(line.elementAt(2)), QPointF(p.x(), p.y() - 15));
    EXPECT_EQ(QPointF(line.elementAt(3)), p);
    EXPECT_EQ(loop.loop_line()->pen().color(), error);
}

// ---- What SPEC allowed ----

QString explained(SpecificationViolationCounterexample const& counterexample, CounterexampleItem& item,
                  CounterexampleItem::EventSetMode mode)
{
    // Each call makes a new explanation, so no text is carried over from another mode. It starts
    // empty and gets its text only when a mode is set; the item passed in supplies the alphabet
    // for the refusals.
    SpecificationExplanationBehaviourErrorItem explanation(counterexample, script().compiler_session(), item, nullptr);
    EXPECT_TRUE(explanation.text().isEmpty());
    explanation.set_event_set_mode(mode);
    return explanation.text();
}

TEST(SpecificationExplanation, WhatTheSpecificationAllowed)
{
    auto trace_item = counterexample_item(QStringLiteral("TSPEC [T= TIMPL"));
    auto failure_item = counterexample_item(QStringLiteral("FSPEC [F= STOP"));
    ASSERT_TRUE(divide(*trace_item));
    ASSERT_TRUE(divide(*failure_item));
    // A cast to a reference throws when the type does not fit, so no null check follows. The
    // references point into the two items, which must live as long as the cases use them.
    auto const& trace = dynamic_cast<SpecificationViolationCounterexample const&>(trace_item->counterexample());
    auto const& failure = dynamic_cast<SpecificationViolationCounterexample const&>(failure_item->counterexample());

    MachinePtr const tspec = script().machine("TSPEC");
    unsigned int const x = script().event("x");
    auto stand_in = [&](Counterexample::Type type, MachinePtr const& machine, std::vector<std::unique_ptr<Node>> path) {
        // A path has one node more than the trace has steps: two nodes give one step x. The empty
        // path is handled apart because 0 - 1 in an unsigned size would wrap to a huge count. The
        // same path and steps serve for both behaviours of the counterexample.
        std::vector<unsigned int> const steps(path.size() - (path.empty() ? 0 : 1), x);
        return StandInCounterexample(type, std::make_unique<TraceBehaviour>(machine, path, steps, 0),
                                     std::make_unique<TraceBehaviour>(machine, path, steps, 0));
    };
    // The last entries of the path without a node: the last node before them is explained.
    std::vector<std::unique_ptr<Node>> trailing = path_of(tspec, {x});
    // The path now has four entries with nodes at 0 and 1 only, so the state explained is still
    // TSPEC's after x, and the texts expected are those of the real trace counterexample.
    trailing.push_back(nullptr);
    trailing.push_back(nullptr);
    StandInCounterexample const with_trailing_gaps = stand_in(2, tspec, std::move(trailing));
    // A state that has no minimal acceptances.
    MachinePtr const unstable = script().machine("(x -> STOP) |~| (y -> STOP)");
    // Makes sure of the premise: if this state had acceptances, the "{}" expected below would not
    // test the empty case.
    ASSERT_TRUE(unstable->minimal_acceptances(*unstable->root_node()).empty());
    StandInCounterexample const without_acceptances = stand_in(3, unstable, path_of(unstable, {}));
    // Types 4 and 5 get the path {x} of TSPEC, which has nodes to explain. Their empty texts
    // therefore come from the type, not from a lack of nodes.
    StandInCounterexample const determinism = stand_in(4, tspec, path_of(tspec, {x}));
    StandInCounterexample const divergence = stand_in(5, tspec, path_of(tspec, {x}));
    // No node at all: nothing to explain.
    std::vector<std::unique_ptr<Node>> gaps(3);
    StandInCounterexample const without_nodes = stand_in(2, tspec, std::move(gaps));
    StandInCounterexample const failure_without_nodes = stand_in(3, tspec, std::vector<std::unique_ptr<Node>>(1));
    StandInCounterexample const without_path = stand_in(2, tspec, {});

    // The case holds a reference, so the counterexamples have to be locals that outlast the loop
    // rather than temporaries.
    struct Case {
        char const* name;
        SpecificationViolationCounterexample const& counterexample;
        QString acceptances;
        QString refusals;
    };
    for (Case const& c : {
             // Refusals are complements in {x, y, z}: accepting {x, y} leaves {z}. For the
             // failure, {x} leaves {y, z} and {y, z} leaves {x}, so both modes print the same sets
             // under different headings.
             Case{"trace", trace, "Accepts:\n{x, y}", "Refuses:\n{z}"},
             Case{"failure", failure, "Allowed Acceptances:\n{{x}, {y, z}}", "Allowed Refusals:\n{{x}, {y, z}}"},
             Case{"trailing gaps", with_trailing_gaps, "Accepts:\n{x, y}", "Refuses:\n{z}"},
             Case{"no acceptances", without_acceptances, "Allowed Acceptances:\n{}", "Allowed Refusals:\n{}"},
             Case{"determinism", determinism, "", ""},
             Case{"refinement divergence", divergence, "", ""},
             Case{"no nodes", without_nodes, "", ""},
             Case{"failure without nodes", failure_without_nodes, "", ""},
             Case{"no path", without_path, "", ""},
         }) {
        // The trace check's item is used for every case, the failure among them, so the refusals
        // are all taken from one alphabet.
        EXPECT_EQ(explained(c.counterexample, *trace_item, CounterexampleItem::minimal_acceptances), c.acceptances)
            << c.name;
        EXPECT_EQ(explained(c.counterexample, *trace_item, CounterexampleItem::maximal_refusals), c.refusals) << c.name;
    }
}

TEST(SpecificationExplanation, RecomputedFromTheCurrentAlphabetAtEachChange)
{
    auto item = counterexample_item(QStringLiteral("TSPEC [T= TIMPL"));
    auto const& counterexample = dynamic_cast<SpecificationViolationCounterexample const&>(item->counterexample());
    // Declared after the item it refers to, and so destroyed before it.
    SpecificationExplanationBehaviourErrorItem explanation(counterexample, script().compiler_session(), *item, nullptr);
    EXPECT_EQ(explanation.text_item()->pen().color(), Theme::instance()->green_traffic_light_color());
    explanation.set_event_set_mode(CounterexampleItem::maximal_refusals);
    // The alphabet is still empty, hence nothing is refused. Unlike the acceptance item, which
    // keeps the refusal of its creation, this one must give {z} once the division has filled the
    // alphabet.
    EXPECT_EQ(explanation.text(), "Refuses:\n{}");
    ASSERT_TRUE(divide(*item));
    // Going by way of the other mode makes the second maximal_refusals a real change of mode.
    explanation.set_event_set_mode(CounterexampleItem::minimal_acceptances);
    EXPECT_EQ(explanation.text(), "Accepts:\n{x, y}");
    explanation.set_event_set_mode(CounterexampleItem::maximal_refusals);
    EXPECT_EQ(explanation.text(), "Refuses:\n{z}");
}

} // namespace
} // namespace Corvane::GUI::Testing
