// The state and transition items: pens and binding of nodes, geometry of nodes and edges, the label's
// place and the hover signals.
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "debugger_fixture.h"
#include "gui/debug_viewer/graph_edge_item.h"
#include "gui/debug_viewer/graph_edge_item_label.h"
#include "gui/debug_viewer/graph_node_item.h"
#include "lts/machine.h"
#include "lts/node.h"
#include "refinement/assertion.h"
#include "refinement/counterexamples/refinement_counterexample.h"

namespace Corvane::GUI::Testing {
namespace {

class GraphItemsTest : public DebuggerTest {};

// The colour of the pixel at the middle of the node's left side once drawn alone in an image.
QColor drawn_outline(GraphNodeItem& node)
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(20, 20);
    node.paint(&painter, nullptr, nullptr);
    painter.end();
    return image.pixelColor(10, 20);
}

TEST_F(GraphItemsTest, NodePensAndBinding)
{
    QSharedPointer<InteractiveAssertion> const assertion = checked("trace.csp");
    auto const& counterexample = static_cast<SpecificationViolationCounterexample const&>(
        *assertion->refinement_assertion()->counterexamples().front());
    Behaviour const& behaviour = counterexample.implementation_behaviour();
    // The implementation's root is its process IMPL: a node that the session names.
    std::unique_ptr<Node> const root = behaviour.machine()->root_node();

    QPen const plain(QColor(255, 0, 0));
    QPen const named_pen(QColor(0, 0, 255));
    struct Case {
        char const* name;
        bool named_pen_after_plain;
        bool unbind;
        QColor expected;
    };
    for (Case const& c : {Case{"named pen set after the plain pen", true, false, named_pen.color()},
                          Case{"plain pen set after the named pen overwrites both", false, false, plain.color()},
                          Case{"unbound node drawn with the plain pen", true, true, plain.color()}}) {
        SCOPED_TRACE(c.name);
        GraphNodeItem node(&behaviour, nullptr);
        node.setSize(QSizeF(20, 20));
        if (c.named_pen_after_plain) {
            node.setPen(plain);
            node.setNamedNodePen(named_pen);
        } else {
            node.setNamedNodePen(named_pen);
            node.setPen(plain);
        }
        node.setNode(assertion->session(), behaviour.machine(), *root, session().action_tracker());
        EXPECT_TRUE(node.named());
        ASSERT_NE(node.node(), nullptr);
        EXPECT_TRUE(*node.node() == *root);
        EXPECT_NE(node.node(), root.get()) << "the item keeps a clone";
        if (c.unbind) {
            node.setNode();
            EXPECT_FALSE(node.named());
            EXPECT_EQ(node.node(), nullptr);
            EXPECT_EQ(node.machine(), nullptr);
        }
        EXPECT_EQ(drawn_outline(node), c.expected);
    }
}

TEST_F(GraphItemsTest, NodeAndEdgeGeometry)
{
    QGraphicsRectItem parent(0, 0, 1, 1);
    auto* node = new GraphNodeItem(nullptr, &parent);
    node->setSize(QSizeF(20, 20));
    node->setPos(100, 50);
    EXPECT_EQ(node->mapRectToParent(node->boundingRect()), QRectF(QPointF(90, 40), QPointF(110, 60)));

    auto* leaving = new GraphEdgeItem(&parent);
    leaving->setStart(node);
    leaving->setEnd(QPointF(200, 50));
    EXPECT_EQ(leaving->line().p1(), QPointF(110, 50));
    auto* arriving = new GraphEdgeItem(&parent);
    arriving->setStart(QPointF(0, 50));
    arriving->setEnd(node);
    EXPECT_EQ(arriving->line().p2(), QPointF(90, 50));

    // Without a label text the box is the line's: 10 high with the arrow, 1 without.
    GraphEdgeItem plain(&parent);
    plain.setStart(QPointF(0, 0));
    plain.setEnd(QPointF(100, 0));
    EXPECT_EQ(plain.boundingRect(), QRectF(0, -5, 100, 10));
    plain.setShowArrow(false);
    EXPECT_EQ(plain.boundingRect(), QRectF(0, 0, 100, 1));
}

TEST_F(GraphItemsTest, LabelPlacement)
{
    QGraphicsRectItem parent(0, 0, 1, 1);
    GraphEdgeItem edge(&parent);
    GraphEdgeItemLabel* label = edge.label();
    label->setText(QStringLiteral("abc"));
    QRectF const box = label->boundingRect();
    edge.setStart(QPointF(0, 0));
    edge.setEnd(QPointF(100, 0));
    // The line shortened by 10 at its end has its middle at 45; the label's bottom lies 4 above the line.
    EXPECT_DOUBLE_EQ(label->pos().x(), 45);
    EXPECT_DOUBLE_EQ(label->pos().y(), -box.height() / 2 - 4);
    EXPECT_DOUBLE_EQ(edge.minimum_length_for_label(), box.width() + 20);
    // With a label 30 by 12 (centred on its position) the centre is at (45, -10), and the minimum length 50.
    if (qFuzzyCompare(box.width(), 30.0) && qFuzzyCompare(box.height(), 12.0)) {
        EXPECT_EQ(label->pos(), QPointF(45, -10));
        EXPECT_DOUBLE_EQ(edge.minimum_length_for_label(), 50);
    }
    // The box reaches up to the label.
    EXPECT_LE(edge.boundingRect().top(), label->mapRectToParent(box).top());

    // Coincident points: the line is not shortened, so the label sits over the point itself.
    GraphEdgeItem loop(&parent);
    loop.label()->setText(QStringLiteral("x"));
    loop.setStart(QPointF(20, 20));
    loop.setEnd(QPointF(20, 20));
    EXPECT_DOUBLE_EQ(loop.label()->pos().x(), 20);

    edge.label()->setEvent();
    EXPECT_EQ(edge.label()->event_index(), 0xFFFFFFFFu);
    EXPECT_EQ(edge.label()->behaviour(), nullptr);
}

TEST_F(GraphItemsTest, HoverSignalsOncePerCrossing)
{
    QGraphicsScene scene(0, 0, 200, 200);
    auto* node = new GraphNodeItem(nullptr, nullptr);
    node->setSize(QSizeF(20, 20));
    node->setPos(100, 100);
    scene.addItem(node);
    QGraphicsView view(&scene);
    view.resize(300, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy entered(node, SIGNAL(hover_enter()));
    QSignalSpy left(node, SIGNAL(hover_leave()));
    QWidget* viewport = view.viewport();
    QPoint const centre = view.mapFromScene(QPointF(100, 100));
    QTest::mouseMove(viewport, view.mapFromScene(QPointF(20, 20)));
    QTest::mouseMove(viewport, centre);
    QTest::mouseMove(viewport, centre + QPoint(3, 2));
    QTest::mouseMove(viewport, centre + QPoint(-2, -3));
    QTest::mouseMove(viewport, view.mapFromScene(QPointF(180, 180)));
    EXPECT_EQ(entered.count(), 1);
    EXPECT_EQ(left.count(), 1);
}

} // namespace
} // namespace Corvane::GUI::Testing
