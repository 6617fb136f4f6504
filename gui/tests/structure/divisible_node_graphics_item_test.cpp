// The graphics item of a divisible node: what it shows, where it places its children and lines, clicks,
// folding, and the scene rectangle that follows the tree.
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainterPath>
#include <QtTest/QTest>

#include "core/theme.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"
#include "gui/divisible_node.h"
#include "gui/divisible_node_graphics_item.h"
#include "structure_fixture.h"

namespace Corvane::GUI::Testing {
namespace {

// A node whose division gives `children` nodes of the given kind, counting its divisions.
class CountingNode : public DivisibleNode {
public:
    // The second argument to the base is the text the item later shows as its tool tip; the first
    // and third are the plain text.
    CountingNode(QString const& text, int children, bool divisible = true)
        : DivisibleNode(text, text + QStringLiteral(" explained"), text), children_to_make_(children)
    {
        // `can_divide_` is a member of the base class, so it is assigned in the body; an
        // initializer list can only name the class's own members and its bases.
        can_divide_ = divisible;
    }

    int divisions = 0;

protected:
    // The children are made with no children of their own and cannot divide, so a test tree of
    // this kind is at most two levels deep.
    QStringList divide(Canceller&) override
    {
        ++divisions;
        for (int i = 0; i < children_to_make_; ++i)
            children_.push_back(std::make_unique<CountingNode>(short_text_ + QString::number(i), 0, false));
        return {};
    }

private:
    int children_to_make_;
};

// A node of a complete tree: `depth` more levels below it, `fanout` children each, labels of varied length.
class TreeNode : public DivisibleNode {
public:
    // Only the root exists at first: each level is made when the node above it divides, and a node
    // of depth 0 cannot divide, which ends the tree.
    TreeNode(QString const& text, int depth, int fanout)
        : DivisibleNode(text, text, text), depth_(depth), fanout_(fanout)
    {
        can_divide_ = depth > 0;
    }

protected:
    QStringList divide(Canceller&) override
    {
        // Child i appends its letter i + 1 times, so under "n" with a fanout of 3 stand "na",
        // "nbb" and "nccc". The unequal widths make a misplaced sibling show up in the layout
        // comparisons.
        for (int i = 0; i < fanout_; ++i)
            children_.push_back(
                std::make_unique<TreeNode>(short_text_ + QString(i + 1, QLatin1Char('a' + i)), depth_ - 1, fanout_));
        return {};
    }

private:
    int depth_;
    int fanout_;
};

// The straight segments of the path, as (x1, y1, x2, y2) in item coordinates.
std::vector<QLineF> segments(QPainterPath const& path)
{
    std::vector<QLineF> lines;
    // Starts at 1 because a line element holds only its end; its start is the element before it.
    // Elements that merely move the pen add no segment, and the lines keep the order in which the
    // path was drawn, which the tests index by.
    for (int i = 1; i < path.elementCount(); ++i)
        if (path.elementAt(i).isLineTo())
            lines.emplace_back(QPointF(path.elementAt(i - 1)), QPointF(path.elementAt(i)));
    return lines;
}

// Puts a real view over a scene, so that clicks take the same way through the view to an item as a
// user's would. The scene is declared before the view and so outlives it.
class DivisibleNodeItem : public StructureTest {
protected:
    DivisibleNodeItem()
    {
        view.setScene(&scene);
        view.resize(600, 400);
        view.show();
        // Waits until the window is on screen before a test sends it mouse events. This is an
        // EXPECT because a constructor cannot use the ASSERT macros, which return from the
        // function.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // Makes `node` the root of a tree in the scene. The scene owns the item from addItem() on; the
    // node stays with the caller. relayout() comes after addItem(), when there is a scene whose
    // rectangle can follow the item.
    DivisibleNodeGraphicsItem& add(DivisibleNode& node)
    {
        auto* item = new DivisibleNodeGraphicsItem(node, nullptr);
        scene.addItem(item);
        item->relayout();
        return *item;
    }

    void click(ExtendedGraphicsTextItem const& target)
    {
        // The target's centre goes from scene to viewport coordinates, and the click is sent to
        // the viewport, the widget through which a graphics view receives the mouse. The target
        // must lie in the visible part of the view.
        QPoint const at = view.mapFromScene(target.sceneBoundingRect().center());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // The union of the visible items' scene rectangles.
    QRectF visible_rect() const
    {
        QRectF rect;
        // scene.items() also lists hidden items and the children of items, so folded nodes have to
        // be left out here or the expected rectangle would never shrink.
        for (QGraphicsItem* item : scene.items())
            if (item->isVisible() && !item->sceneBoundingRect().isNull())
                rect |= item->sceneBoundingRect();
        return rect;
    }

    QGraphicsScene scene;
    QGraphicsView view;
};

TEST_F(DivisibleNodeItem, NodeThatCannotDivideIsItsLabel)
{
    CountingNode node(QStringLiteral("leaf"), 0, false);
    DivisibleNodeGraphicsItem& item = add(node);
    QSizeF const label = item.label()->boundingRect().size();
    // The origin is the middle of the label's top edge: a label of 40 by 16 gives the rectangle
    // from (-20, 0) with size 40 by 16, and no room is kept for the plus.
    EXPECT_EQ(item.boundingRect(), QRectF(-label.width() / 2, 0, label.width(), label.height()));
    EXPECT_FALSE(item.expander()->isVisible());
    EXPECT_TRUE(item.path().isEmpty());
    EXPECT_EQ(item.label()->text(), QStringLiteral("leaf"));
    EXPECT_EQ(item.label()->toolTip(), QStringLiteral("leaf explained"));
    EXPECT_EQ(item.label()->pen().color(), Theme::instance()->machine_hierarchy_edge_color());

    click(*item.label());
    EXPECT_FALSE(item.expanded());
    EXPECT_EQ(node.divisions, 0);
}

TEST_F(DivisibleNodeItem, DivisionWithoutChildrenKeepsThePlus)
{
    // Divisible, but its division yields nothing: the case between a leaf and a node with
    // children.
    CountingNode node(QStringLiteral("empty"), 0);
    DivisibleNodeGraphicsItem& item = add(node);
    QSizeF const label = item.label()->boundingRect().size();
    double const plus_height = item.expander()->boundingRect().height();
    // The plus stands 20 below the label. With a label 16 high and a plus 14 high, the item is 16
    // + 20 + 14 = 50 high.
    QRectF const collapsed(-label.width() / 2, 0, label.width(), label.height() + 20 + plus_height);
    EXPECT_EQ(item.boundingRect(), collapsed);
    EXPECT_TRUE(item.expander()->isVisible());
    EXPECT_EQ(item.expander()->text(), QStringLiteral("+"));
    EXPECT_EQ(item.expander()->toolTip(), QStringLiteral("Click to divide"));
    // The expander is placed by its centre: with the same heights, y = 16 + 20 + 7 = 43.
    EXPECT_EQ(item.expander()->pos(), QPointF(0, label.height() + 20 + plus_height / 2));

    click(*item.expander());
    // The item counts as expanded although nothing appeared, while the plus and the rectangle stay
    // as they were when collapsed.
    EXPECT_TRUE(item.expanded());
    EXPECT_EQ(node.divisions, 1);
    EXPECT_TRUE(item.expander()->isVisible());
    EXPECT_EQ(item.boundingRect(), collapsed);
}

TEST_F(DivisibleNodeItem, OneChildHangsCentredByASingleDrop)
{
    CountingNode node(QStringLiteral("one"), 1);
    DivisibleNodeGraphicsItem& item = add(node);
    click(*item.label());
    ASSERT_EQ(item.children().size(), 1);
    double const th = item.label()->boundingRect().height();
    DivisibleNodeGraphicsItem const& child = *item.children().front();
    // From the label down: a gap of 5, the stem of 10, the drop of 10, and a gap of 5, which makes
    // 30. For a label 16 high, the stem runs from 21 to 31, the drop from 31 to 41, and the child
    // starts at 46.
    EXPECT_EQ(child.pos(), QPointF(0, th + 30));
    EXPECT_TRUE(child.isVisible());
    EXPECT_FALSE(item.expander()->isVisible());
    // The stem from the label and the one drop, both at x = 0: no bar.
    std::vector<QLineF> const lines = segments(item.path());
    ASSERT_EQ(lines.size(), 2u);
    for (QLineF const& line : lines)
        EXPECT_EQ(line.x1(), line.x2());
    // The path holds the drops before the stem, so the stem is the last segment.
    EXPECT_EQ(lines[0], QLineF(0, th + 15, 0, th + 25));
    EXPECT_EQ(lines[1], QLineF(0, th + 5, 0, th + 15));
}

TEST_F(DivisibleNodeItem, ThreeChildrenStandTenApartUnderABar)
{
    CountingNode node(QStringLiteral("three"), 3);
    DivisibleNodeGraphicsItem& item = add(node);
    item.set_expanded(true, false);
    ASSERT_EQ(item.children().size(), 3);
    double const th = item.label()->boundingRect().height();

    // Starts with the two gaps of 10 between three children; the loop adds their widths. Children
    // 40, 50 and 60 wide make a row of 170.
    double row_width = 20;
    double tallest = 0;
    for (int i = 0; i < 3; ++i) {
        DivisibleNodeGraphicsItem const& child = *item.children()[i];
        row_width += child.boundingRect().width();
        tallest = std::max(tallest, child.boundingRect().height());
        EXPECT_EQ(child.pos().y(), th + 30);
        if (i > 0) {
            DivisibleNodeGraphicsItem const& left = *item.children()[i - 1];
            // A child's position is its horizontal centre, so both rectangles are mapped to the
            // parent to compare the facing edges.
            EXPECT_DOUBLE_EQ(child.mapRectToParent(child.boundingRect()).left() -
                                 left.mapRectToParent(left.boundingRect()).right(),
                             10);
        }
    }
    double const width = std::max(item.label()->boundingRect().width(), row_width);
    EXPECT_EQ(item.boundingRect(), QRectF(-width / 2, 0, width, th + 30 + tallest));
    // The first child touches the item's left edge because the row, not the label, sets the width
    // here.
    EXPECT_DOUBLE_EQ(item.children().front()->mapRectToParent(item.children().front()->boundingRect()).left(),
                     -width / 2);

    // The bar joins the first and last child's centres at Th + 15; each drop ends 5 above its child.
    std::vector<QLineF> const lines = segments(item.path());
    // One bar, three drops from left to right, and the stem, in that order.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], QLineF(item.children()[0]->pos().x(), th + 15, item.children()[2]->pos().x(), th + 15));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lines[1 + i], QLineF(item.children()[i]->pos().x(), th + 15, item.children()[i]->pos().x(), th + 25));
    EXPECT_EQ(lines[4], QLineF(0, th + 5, 0, th + 15));
    EXPECT_EQ(scene.sceneRect(), visible_rect());
}

TEST_F(DivisibleNodeItem, FoldingKeepsTheChildrenAndTheSceneFollows)
{
    CountingNode node(QStringLiteral("fold"), 3);
    DivisibleNodeGraphicsItem& item = add(node);
    QRectF const collapsed_scene = scene.sceneRect();
    EXPECT_EQ(collapsed_scene, visible_rect());

    click(*item.label());
    // A copy of the list, to show after folding and unfolding that the very same items are still
    // there.
    QList<DivisibleNodeGraphicsItem*> const children = item.children();
    EXPECT_EQ(scene.sceneRect(), visible_rect());
    EXPECT_GT(scene.sceneRect().height(), collapsed_scene.height());

    click(*item.label());
    EXPECT_FALSE(item.expanded());
    for (DivisibleNodeGraphicsItem* child : children)
        EXPECT_FALSE(child->isVisible());
    EXPECT_TRUE(item.expander()->isVisible());
    // The rectangle has to shrink again; a scene left to work out its own rectangle only ever
    // grows it.
    EXPECT_EQ(scene.sceneRect(), collapsed_scene);

    click(*item.expander());
    EXPECT_EQ(item.children(), children);
    // Unfolding a second time shows the existing children and does not divide the node again.
    EXPECT_EQ(node.divisions, 1);
    for (DivisibleNodeGraphicsItem* child : children)
        EXPECT_TRUE(child->isVisible());
    EXPECT_EQ(scene.sceneRect(), visible_rect());
}

// Every item below `item` with its place and rectangle in the scene, depth first.
void collect_layout(DivisibleNodeGraphicsItem const& item, std::vector<std::pair<QPointF, QRectF>>& out)
{
    // Scene coordinates include the offsets of all the items above, so a parent in the wrong place
    // shows in its whole subtree. The fixed order lets two trees be compared entry by entry.
    out.emplace_back(item.scenePos(), item.sceneBoundingRect());
    for (DivisibleNodeGraphicsItem const* child : item.children())
        collect_layout(*child, out);
}

TEST_F(DivisibleNodeItem, ExpandAllLaysOutTheTreeOnceAsClicksWould)
{
    // 1 + 3 + 9 + 27 + 81 + 243 = 364 items.
    TreeNode all_node(QStringLiteral("n"), 5, 3);
    DivisibleNodeGraphicsItem& all = add(all_node);
    int scene_rect_changes = 0;
    // Connected after add(), so the layout of the lone root is not counted.
    QObject::connect(&scene, &QGraphicsScene::sceneRectChanged, [&] { ++scene_rect_changes; });
    all.set_expanded(true, true);
    // One pass over the tree sets the scene's rectangle once.
    EXPECT_EQ(scene_rect_changes, 1);
    EXPECT_EQ(scene.sceneRect(), visible_rect());
    std::vector<std::pair<QPointF, QRectF>> expanded_all;
    collect_layout(all, expanded_all);
    ASSERT_EQ(expanded_all.size(), 364u);
    // removeItem() hands ownership back to the caller, hence the delete, which takes the child
    // items along. The second tree must be alone in the scene for visible_rect() to measure only
    // it.
    scene.removeItem(&all);
    delete &all;

    // The same tree unfolded one node at a time, each expansion laying out the items above it.
    TreeNode one_node(QStringLiteral("n"), 5, 3);
    DivisibleNodeGraphicsItem& one = add(one_node);
    std::vector<DivisibleNodeGraphicsItem*> pending{&one};
    while (!pending.empty()) {
        DivisibleNodeGraphicsItem* const next = pending.back();
        pending.pop_back();
        // Expanding comes before children() is read, since the division creates them. The stack
        // takes the last child first, so the nodes unfold in another order than collect_layout()
        // walks them, and the result must not depend on it.
        next->set_expanded(true, false);
        for (DivisibleNodeGraphicsItem* child : next->children())
            pending.push_back(child);
    }
    std::vector<std::pair<QPointF, QRectF>> expanded_one_by_one;
    collect_layout(one, expanded_one_by_one);
    EXPECT_EQ(expanded_all, expanded_one_by_one);
    EXPECT_EQ(scene.sceneRect(), visible_rect());

    // Contract All folds back to the root's collapsed rectangle in one pass as well.
    scene_rect_changes = 0;
    // The counter was reset because adding and unfolding the second tree had also raised it.
    one.set_expanded(false, true);
    EXPECT_EQ(scene_rect_changes, 1);
    EXPECT_EQ(scene.sceneRect(), visible_rect());
    for (DivisibleNodeGraphicsItem const* child : one.children())
        EXPECT_FALSE(child->isVisible());
}

TEST_F(DivisibleNodeItem, NestedExpansionReachesTheRootAndItsScene)
{
    // Machine states: each level's relayout moves the levels above it.
    MachinePtr const deep = machine("Deep");
    // The node is built on the machine's root node, and `deep` keeps the machine alive for the
    // whole test.
    DivisibleMachineNode node(session(), deep, *deep->root_node());
    DivisibleNodeGraphicsItem& item = add(node);
    item.set_expanded(true, true);
    DivisibleNodeGraphicsItem const& first = *item.children().front();
    // Without a second level below the root, the containment check would say nothing about nested
    // expansion.
    ASSERT_FALSE(first.children().isEmpty());
    // Maps the child's rectangle, grown by its own children, into the root's coordinates; a root
    // that was not laid out after its child grew would be too small to contain it.
    EXPECT_TRUE(item.boundingRect().contains(item.mapRectFromItem(&first, first.boundingRect())));
    EXPECT_EQ(scene.sceneRect(), visible_rect());
}

} // namespace
} // namespace Corvane::GUI::Testing
