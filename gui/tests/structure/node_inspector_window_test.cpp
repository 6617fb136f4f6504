// The node inspector window: heading, tree, Expand All and Contract All, the zoom slider, and windows of
// old sessions.
#include <QPointer>
#include <QSlider>
#include <QWheelEvent>
#include <QtTest/QTest>

#include "core/theme.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"
#include "gui/divisible_node.h"
#include "gui/divisible_node_graphics_item.h"
#include "gui/node_inspector_window.h"
#include "structure_fixture.h"

namespace Corvane::GUI::Testing {
namespace {

// The window deletes itself when closed, so the fixture holds it through a guarded pointer and
// deletes only what is left at the end. This destructor runs before that of StructureTest, so the
// window goes while the session and tracker it was given still exist.
class NodeInspector : public StructureTest {
protected:
    // A shown inspector of the root state of the process's machine.
    NodeInspectorWindow& open(std::string const& process)
    {
        MachinePtr const top = machine(process);
        std::unique_ptr<DivisibleNode> node = std::make_unique<DivisibleMachineNode>(session(), top, *top->root_node());
        // The constructor takes the node by reference and moves it out, which leaves the caller's
        // pointer null, as checked next. No parent is passed, so the fixture alone has to delete a
        // window that did not close.
        auto* made = new NodeInspectorWindow(session(), tracker(), node, nullptr);
        EXPECT_EQ(node, nullptr);
        window = made;
        made->resize(700, 500);
        made->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(made));
        return *made;
    }

    // The QPointer is null once Qt has deleted the window, and deleting null does nothing, so
    // tests in which the window closed itself need no special case.
    ~NodeInspector() override { delete window.data(); }

    // Every item of the tree below `item`, itself included.
    static QList<DivisibleNodeGraphicsItem*> tree(DivisibleNodeGraphicsItem* item)
    {
        // Parents come before their children and siblings keep the order of children(), so two
        // lists of an unchanged tree compare equal element by element.
        QList<DivisibleNodeGraphicsItem*> items{item};
        for (DivisibleNodeGraphicsItem* child : item->children())
            items << tree(child);
        return items;
    }

    QPointer<NodeInspectorWindow> window;
};

TEST_F(NodeInspector, HeadingLabelAndPlus)
{
    NodeInspectorWindow& inspector = open("H");
    EXPECT_EQ(inspector.windowTitle(), QStringLiteral("H"));
    EXPECT_TRUE(inspector.testAttribute(Qt::WA_DeleteOnClose));

    ExtendedGraphicsTextItem const& title = *inspector.title_item();
    EXPECT_EQ(title.text(), QStringLiteral("H"));
    EXPECT_EQ(title.pos(), QPointF(0, 0));
    // The cast truncates: a fixed-width font of 11 points gives 17.6, so the heading has 17.
    EXPECT_EQ(title.font().pointSize(), int(Theme::instance()->fixed_width_font().pointSizeF() * 1.6));
    EXPECT_EQ(title.pen().color(), Theme::instance()->prompt_color());

    DivisibleNodeGraphicsItem const& root = *inspector.root_item();
    // The tree starts 10 units below the heading, whose own position is the origin.
    EXPECT_EQ(root.pos(), QPointF(0, title.boundingRect().height() + 10));
    EXPECT_EQ(root.label()->text(), inspector.root_item()->node().short_text());
    EXPECT_TRUE(root.expander()->isVisible());
    // The two items may have different parents, so their places are compared in scene coordinates.
    EXPECT_GT(root.expander()->sceneBoundingRect().top(), root.label()->sceneBoundingRect().bottom());
    EXPECT_FALSE(root.expanded());

    // A node that cannot divide has no "+".
    MachinePtr const low_level = machine("P");
    std::unique_ptr<DivisibleNode> leaf =
        std::make_unique<DivisibleMachineNode>(session(), low_level, *low_level->root_node());
    // This window lives on the stack and is neither shown nor closed. Closing it would make Qt
    // delete an object that did not come from new, because the window has the delete-on-close
    // attribute.
    NodeInspectorWindow plain(session(), tracker(), leaf, nullptr);
    EXPECT_FALSE(plain.root_item()->expander()->isVisible());
    EXPECT_EQ(plain.windowTitle(), QStringLiteral("P"));
}

TEST_F(NodeInspector, ExpandAllDividesEveryLevelAndContractAllKeepsThem)
{
    NodeInspectorWindow& inspector = open("Deep");
    // Nothing waits after the click, so the checks rely on the whole expansion being done in the
    // button's handler.
    QTest::mouseClick(inspector.form().expandAll, Qt::LeftButton);
    QList<DivisibleNodeGraphicsItem*> const items = tree(inspector.root_item());
    int deepest = 0;
    for (DivisibleNodeGraphicsItem* item : items) {
        // Nodes that cannot divide must stay unexpanded, so both flags are compared with
        // can_divide() and not simply with true.
        EXPECT_EQ(item->expanded(), item->node().can_divide()) << item->node().short_text().toStdString();
        EXPECT_EQ(item->node().divided(), item->node().can_divide());
        EXPECT_TRUE(item->isVisible());
        int depth = 0;
        // An item with no parent item has depth 0, so a deepest value of 3 means that some item
        // has three ancestors above it.
        for (QGraphicsItem* up = item->parentItem(); up != nullptr; up = up->parentItem())
            ++depth;
        deepest = std::max(deepest, depth);
    }
    EXPECT_GE(deepest, 3);
    picture(inspector, QStringLiteral("inspector_three_levels_expanded"));

    QTest::mouseClick(inspector.form().contractAll, Qt::LeftButton);
    EXPECT_FALSE(inspector.root_item()->expanded());
    // The list was taken before contracting, and its pointers stay usable because folding only
    // hides the items. The nodes also stay divided, so a later expansion has nothing to divide
    // again.
    for (DivisibleNodeGraphicsItem* item : items) {
        EXPECT_FALSE(item->expanded());
        EXPECT_EQ(item->isVisible(), item == inspector.root_item());
        EXPECT_EQ(item->node().divided(), item->node().can_divide());
    }
    // Unfolding again makes no new items.
    QTest::mouseClick(inspector.form().expandAll, Qt::LeftButton);
    // The lists hold pointers, so equality means the very same items in the same order, not just
    // an equal-looking tree.
    EXPECT_EQ(tree(inspector.root_item()), items);
}

TEST_F(NodeInspector, ExpansionThatFailsShowsTheErrorAndGoesOn)
{
    // Dividing E expands B, whose definition fails to evaluate.
    LazyProcess const process = lazy_process("E");
    std::unique_ptr<DivisibleNode> node =
        std::make_unique<DivisibleProcessNode>(session(), process.context, process.process);
    NodeInspectorWindow inspector(session(), tracker(), node, nullptr);
    inspector.show();
    QTest::mouseClick(inspector.form().expandAll, Qt::LeftButton);
    QList<DivisibleNodeGraphicsItem*> const children = inspector.root_item()->children();
    // Fatal, because the lines below index both children: 0 is the left operand a -> STOP, 1 is
    // the failing B.
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[1]->label()->text(), QStringLiteral("?"));
    EXPECT_TRUE(children[1]->label()->toolTip().contains(QStringLiteral("head applied to the empty sequence")))
        << children[1]->label()->toolTip().toStdString();
    EXPECT_FALSE(children[1]->expander()->isVisible());
    // The rest of the tree unfolds as usual.
    EXPECT_TRUE(children[0]->expanded());
}

TEST_F(NodeInspector, SliderAndViewZoomFollowEachOther)
{
    NodeInspectorWindow& inspector = open("H");
    QSlider& slider = *inspector.form().zoomSlider;
    // The slider's value is 50 times the scale: 100 stands for 2.0 and 50 for the unscaled view.
    slider.triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(slider.value(), 100);
    auto const [sx, sy] = inspector.form().graphGraphicsView->scaleFactor();
    EXPECT_NEAR(sx, 2.0, 1e-9);
    EXPECT_NEAR(sy, 2.0, 1e-9);

    // Zooming out with the wheel moves the slider to half the scale.
    QWidget& viewport = *inspector.form().graphGraphicsView->viewport();
    QPointF const centre(viewport.width() / 2.0, viewport.height() / 2.0);
    // An angle delta of -120 is one notch of an ordinary wheel turned towards the user. The event
    // goes straight to the viewport, which is where a scroll area receives its wheel events.
    QWheelEvent wheel(centre, viewport.mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&viewport, &wheel);
    double const scale = inspector.form().graphGraphicsView->scaleFactor().first;
    EXPECT_LT(scale, 2.0);
    // The slider holds whole numbers and the fraction is cut off: a scale of 1.25 would give 62.5
    // and so the value 62.
    EXPECT_EQ(slider.value(), int(scale * 0.5 * 100));
}

TEST_F(NodeInspector, OldSessionLineAboveTheHeading)
{
    // This has to be set before the reload, or the window might close instead of staying open with
    // a warning.
    set_close_windows_on_load(false);
    NodeInspectorWindow& inspector = open("H");
    EXPECT_EQ(inspector.warning_item(), nullptr);

    reload();
    ExtendedGraphicsTextItem* const warning = inspector.warning_item();
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text(), QStringLiteral("WARNING: From an old session (age is 1)"));
    EXPECT_EQ(warning->pen().color(), Theme::instance()->warning_color());
    EXPECT_EQ(warning->font().pointSize(), int(Theme::instance()->fixed_width_font().pointSizeF() * 1.2));
    QPointF const place = warning->pos();
    // The heading stays at y = 0 and the warning goes into negative coordinates: with a height of
    // 20 it is placed at -30, which leaves a gap of 10.
    EXPECT_EQ(place, QPointF(0, -(warning->boundingRect().height() + 10)));
    EXPECT_LT(warning->sceneBoundingRect().bottom(), inspector.title_item()->sceneBoundingRect().top());
    // The scene's rectangle has to grow upwards with the warning, since a view scrolls only within
    // that rectangle.
    EXPECT_TRUE(inspector.scene().sceneRect().contains(warning->sceneBoundingRect()));

    reload();
    // The second reload must change the text of the existing item and neither add a second line
    // nor move the first.
    EXPECT_EQ(inspector.warning_item(), warning);
    EXPECT_EQ(warning->text(), QStringLiteral("WARNING: From an old session (age is 2)"));
    EXPECT_EQ(warning->pos(), place);
    picture(inspector, QStringLiteral("inspector_old_session"));
}

TEST_F(NodeInspector, ClosesAtReloadWhenAsked)
{
    set_close_windows_on_load(true);
    open("H");
    reload();
    // A closing window with delete-on-close only posts its deletion. No event loop runs here to
    // carry it out, so the test delivers the posted deletions itself before it looks at the
    // guarded pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window, nullptr);
}

TEST_F(NodeInspector, ClosesWhenTheSessionShutsDown)
{
    open("H");
    // No reload happens here: the shutdown alone has to close the window, whatever the option for
    // reloads says.
    tracker().start_shutdown();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window, nullptr);
}

} // namespace
} // namespace Corvane::GUI::Testing
