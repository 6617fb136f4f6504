// The behaviour rows of the debug window: what a row draws, copying its trace, its menu, expansion and
// contraction, hidden tau columns, inactive components, and the selection with the sidebar.
#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGraphicsTextItem>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include "core/theme.h"
#include "debugger_fixture.h"
#include "gui/debug_viewer/behaviour_item.h"
#include "gui/debug_viewer/counterexample_item.h"
#include "gui/debug_viewer/error_items/behaviour_error_item.h"
#include "gui/debug_viewer/graph_edge_item.h"
#include "gui/debug_viewer/graph_edge_item_label.h"
#include "gui/debug_viewer/graph_node_item.h"
#include "gui/debug_viewer/machine_name_float.h"
#include "gui/widgets/maps_style_view.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane::GUI::Testing {
namespace {

class BehaviourRowsTest : public DebuggerTest {
public:
    // The displayed row whose machine name is `name` (the first, when several are).
    static BehaviourItem& row_named(AssertionDebugWindow& window, QString const& name)
    {
        for (BehaviourItem* row : rows(window))
            if (row->machine_name() == name)
                return *row;
        ADD_FAILURE() << "no row " << name.toStdString();
        return *rows(window).front();
    }

    static QStringList labels(BehaviourItem const& row)
    {
        QStringList texts;
        for (GraphEdgeItem const* edge : row.edges())
            texts.append(edge->label()->text());
        return texts;
    }

    // Which node entries exist: 'N' for a node, '-' for none.
    static QString node_shape(BehaviourItem const& row)
    {
        QString shape;
        for (GraphNodeItem const* node : row.nodes())
            shape += node ? QLatin1Char('N') : QLatin1Char('-');
        return shape;
    }

    // The row's own painting (shading and frames, without its child items) on the base colour.
    static QImage render(BehaviourItem& row)
    {
        QRectF const box = row.boundingRect();
        QImage image(box.size().toSize() + QSize(2, 2), QImage::Format_ARGB32);
        image.fill(Theme::instance()->base_color());
        QPainter painter(&image);
        painter.translate(-box.topLeft());
        row.paint(&painter, nullptr, nullptr);
        return image;
    }

    // How many pixels of the image within the row's x range have the colour.
    static int pixels_of(QImage const& image, BehaviourItem const& row, QColor const& colour, double from_x,
                         double to_x)
    {
        int count = 0;
        double const left = row.boundingRect().left();
        for (int y = 0; y < image.height(); ++y)
            for (int x = std::max(0, int(from_x - left)); x < std::min(image.width(), int(to_x - left)); ++x)
                if (image.pixelColor(x, y) == colour)
                    ++count;
        return count;
    }

    static std::vector<BehaviourItem*> all_rows(AssertionDebugWindow& window)
    {
        QList<BehaviourItem*> const items = current(window).behaviour_items();
        return {items.begin(), items.end()};
    }
};

TEST_F(BehaviourRowsTest, ATraceRowDrawsItsStepsAndErrorItem)
{
    AssertionDebugWindow& window = open("trace.csp");
    std::vector<BehaviourItem*> const shown = rows(window);
    ASSERT_EQ(shown.size(), 2u);
    BehaviourItem& implementation = *shown[1];
    EXPECT_EQ(implementation.title(), "Implementation Behaviour");
    EXPECT_EQ(labels(implementation), (QStringList{"a", "b"}));
    EXPECT_EQ(node_shape(implementation), "NNN");
    // Node, edge a, node, edge b, node from left to right, each edge joining its two nodes.
    for (int i = 0; i < 2; ++i) {
        GraphEdgeItem const& edge = *implementation.edges()[i];
        EXPECT_TRUE(edge.showArrow());
        EXPECT_EQ(edge.edgePen().style(), Qt::SolidLine);
        EXPECT_DOUBLE_EQ(edge.line().x1(), implementation.nodes()[i]->x() + 10);
        EXPECT_DOUBLE_EQ(edge.line().x2(), implementation.nodes()[i + 1]->x() - 10);
        EXPECT_EQ(edge.label()->event_index(), unsigned(i));
        EXPECT_EQ(edge.label()->behaviour(), &implementation.behaviour());
    }
    // The error item follows the last node.
    ASSERT_NE(implementation.error_item(), nullptr);
    EXPECT_GT(implementation.error_item()->x(), implementation.nodes()[2]->x());
    // Both rows draw their columns at the same places.
    EXPECT_DOUBLE_EQ(shown[0]->nodes()[2]->x(), implementation.nodes()[2]->x());
}

TEST_F(BehaviourRowsTest, ComponentRowsDashTheirIdleSteps)
{
    AssertionDebugWindow& window = open("late_start.csp");
    current(window).expand_all();
    settle();
    QColor const& highlight = Theme::instance()->highlight_color();
    QColor const& primary = Theme::instance()->primary_text_color();

    // The parallel components start after the first two steps: no node, no label, highlight-dashed.
    std::vector<BehaviourItem*> const shown = rows(window);
    auto last_component = std::find_if(shown.begin(), shown.end(), [](BehaviourItem* row) {
        return row->behaviour().trace() == std::vector<unsigned int>{0, 0, 0};
    });
    ASSERT_NE(last_component, shown.end());
    BehaviourItem const& idle = **last_component;
    EXPECT_EQ(node_shape(idle), "--N-");
    EXPECT_EQ(labels(idle), (QStringList{"", "", ""}));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        GraphEdgeItem const& edge = *idle.edges()[i];
        EXPECT_EQ(edge.edgePen().style(), Qt::DashLine);
        EXPECT_FALSE(edge.showArrow());
        // Before the component's first state in the highlight colour, after it in the text colour.
        EXPECT_EQ(edge.edgePen().color(), i < 2 ? highlight : primary);
    }

    // An event name of more than 25 characters is elided in its label and kept whole in its text.
    BehaviourItem const& implementation = *shown[1];
    GraphEdgeItemLabel const& label = *implementation.edges()[0]->label();
    EXPECT_EQ(label.text(), "an_event_with_a_rather_long_name");
    QFontMetricsF const metrics(label.font());
    EXPECT_LT(label.boundingRect().width(), metrics.horizontalAdvance(label.text()));
    EXPECT_GT(label.boundingRect().width(), metrics.horizontalAdvance(label.text().right(20)));
}

TEST_F(BehaviourRowsTest, CopyTrace)
{
    struct Case {
        char const* script;
        int row;
        char const* text;
    };
    // Tau is copied; steps in which the row's machine took no part are not.
    for (Case const& c : {Case{"trace.csp", 1, "a, b"}, Case{"nested.csp", 1, "a, τ, c"},
                          Case{"late_start.csp", 3, "b"}}) {
        SCOPED_TRACE(c.script);
        AssertionDebugWindow& window = open(QString::fromLatin1(c.script));
        current(window).expand_all();
        settle();
        QApplication::clipboard()->clear();
        BehaviourItem* row = rows(window).at(c.row);
        ASSERT_TRUE(QMetaObject::invokeMethod(row, "copy_trace"));
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(c.text));
    }
}

TEST_F(BehaviourRowsTest, ContextMenuActions)
{
    auto actions = [](BehaviourItem const& row) {
        QMenu menu;
        row.add_actions(menu);
        QStringList texts;
        for (QAction const* action : menu.actions())
            texts.append(action->text() + (action->isEnabled() ? "" : " (disabled)"));
        return texts;
    };
    AssertionDebugWindow& window = open("nested.csp");
    BehaviourItem& implementation = *rows(window)[1];
    AssertionDebugWindow& plain = open("trace.csp");
    EXPECT_EQ(actions(*rows(plain)[1]), (QStringList{"Copy Trace", "Show Children (disabled)"}));
    EXPECT_EQ(actions(implementation), (QStringList{"Copy Trace", "Show Children"}));
    implementation.toggle_children();
    settle();
    EXPECT_EQ(actions(implementation), (QStringList{"Copy Trace", "Hide Children"}));
}

TEST_F(BehaviourRowsTest, DoubleClickHidesTheSubtreeAndRestoresIt)
{
    AssertionDebugWindow& window = open("nested.csp");
    auto shown_names = [&] {
        QStringList names;
        for (BehaviourItem* row : rows(window))
            names.append(row->machine_name() + "/" + row->operator_text());
        return names;
    };
    BehaviourItem& implementation = *rows(window)[1];
    double_click(window, implementation, node_centre(implementation, 0));
    settle();
    ASSERT_EQ(rows(window).size(), 3u);
    BehaviourItem& outer = *rows(window)[2];
    double_click(window, outer, node_centre(outer, 0));
    settle();
    QStringList const expanded = shown_names();
    EXPECT_EQ(expanded.size(), 5) << expanded.join(", ").toStdString();

    double_click(window, implementation, node_centre(implementation, 0));
    settle();
    EXPECT_EQ(rows(window).size(), 2u);
    // Contracting keeps each row's own expansion: showing the children again shows the grandchildren too.
    double_click(window, implementation, node_centre(implementation, 0));
    settle();
    EXPECT_EQ(shown_names(), expanded);
}

TEST_F(BehaviourRowsTest, ADragSelectsNothing)
{
    AssertionDebugWindow& window = open("trace.csp");
    BehaviourItem& row = *rows(window)[1];
    QWidget* viewport = window.ui().swimLaneGraph->viewport();
    QPoint const target = window.ui().swimLaneGraph->mapFromScene(row.mapToScene(cell_centre(row, 0)));
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, target + QPoint(40, 20));
    QTest::mouseMove(viewport, target);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, target);
    EXPECT_EQ(current(window).selected_row(), nullptr);
    click(window, row, cell_centre(row, 0));
    EXPECT_EQ(current(window).selected_row(), &row);
    EXPECT_EQ(current(window).selected_event(), 0);
}

TEST_F(BehaviourRowsTest, ATitleWiderThanTheColumnsWidensTheLastColumn)
{
    // The failure's rows have one step and the error column, narrower than their titles.
    AssertionDebugWindow& window = open("failure.csp");
    for (BehaviourItem* row : rows(window)) {
        SCOPED_TRACE(row->title().toStdString());
        double const title_width = QFontMetricsF(Theme::instance()->fixed_width_font()).horizontalAdvance(row->title());
        EXPECT_GE(row->boundingRect().right() - row->nodes()[0]->x() + row->node_size() / 2, title_width);
        EXPECT_GE(row->title_item()->textWidth(), title_width);
    }
}

TEST_F(BehaviourRowsTest, HiddenTauColumns)
{
    AssertionDebugWindow& window = open("nested.csp");
    CounterexampleItem& item = current(window);
    window.ui().viewTausCheckBox->setChecked(false);
    settle();
    // The implementation's tau (column 1) goes while its row is contracted; the error column stays.
    EXPECT_EQ(item.hidden_columns(), QList<unsigned int>{1});
    BehaviourItem& implementation = *rows(window)[1];
    EXPECT_EQ(labels(implementation), (QStringList{"a", "c"}));
    EXPECT_EQ(node_shape(implementation), "NNN");
    save(window, QStringLiteral("taus-hidden"));

    // Drawn positions become trace indices past the hidden column.
    click(window, implementation, cell_centre(implementation, 1));
    EXPECT_EQ(item.visible_selected_cell(), 1);
    EXPECT_EQ(item.selected_event(), 2);
    click(window, implementation, cell_centre(implementation, 0));
    EXPECT_EQ(item.selected_event(), 0);
    click(window, implementation, node_centre(implementation, 2));
    EXPECT_EQ(item.visible_selected_node(), 2);
    EXPECT_EQ(item.selected_node(), 3);

    // Expanded, a component shows the visible event behind the tau: the column returns.
    implementation.toggle_children();
    settle();
    EXPECT_TRUE(item.hidden_columns().isEmpty());
    EXPECT_EQ(labels(*rows(window)[2]), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(labels(implementation), (QStringList{"a", "τ", "c"}));

    item.expand_all();
    settle();
    window.resize(1100, 700);
    settle();
    save(window, QStringLiteral("expanded-taus-hidden"));
}

TEST_F(BehaviourRowsTest, MachineNamesFloatWhenScrolledOutOfView)
{
    AssertionDebugWindow& window = open("nested.csp");
    current(window).expand_all();
    settle();
    MapsStyleView* view = window.ui().swimLaneGraph;
    QSlider* slider = window.ui().zoomSlider;
    slider->setValue(100);
    slider->triggerAction(QAbstractSlider::SliderNoAction);
    QGraphicsItem* name_float = current(window).machine_name_float();
    QScrollBar* scroll = view->horizontalScrollBar();
    ASSERT_GT(scroll->maximum(), scroll->minimum());
    scroll->setValue(scroll->maximum());
    EXPECT_TRUE(name_float->isVisible());
    EXPECT_NEAR(name_float->scenePos().x(), view->mapToScene(QPoint(0, 0)).x(), 1.0);
    save(window, QStringLiteral("machine-names-float"));
    scroll->setValue(scroll->minimum());
    EXPECT_FALSE(name_float->isVisible());
}

TEST_F(BehaviourRowsTest, ExpandAllContractAllAndInactiveComponents)
{
    AssertionDebugWindow& window = open("nested.csp");
    CounterexampleItem& item = current(window);
    int const layouts = item.resize_layout_count();
    window.ui().expandAllButton->click();
    settle();
    // Every sub-row is made at once, and laid out once.
    EXPECT_EQ(item.resize_layout_count(), layouts + 1);
    EXPECT_EQ(rows(window).size(), 7u);
    EXPECT_EQ(item.behaviour_items().size(), 7);
    window.ui().contractAllButton->click();
    settle();
    EXPECT_EQ(rows(window).size(), 2u);
    for (BehaviourItem* row : all_rows(window))
        EXPECT_EQ(row->isVisible(), row->parent_item() == nullptr);

    // The failure's SPEC row performs no event, yet root rows stay; an idle component goes.
    AssertionDebugWindow& late = open("late_start.csp");
    current(late).expand_all();
    settle();
    std::size_t const all = rows(late).size();
    late.ui().hideInactiveCheckBox->setChecked(true);
    settle();
    std::vector<BehaviourItem*> const active = rows(late);
    EXPECT_EQ(active.size(), all - 1);
    for (BehaviourItem* row : all_rows(late))
        EXPECT_EQ(row->isVisible(), row->parent_item() == nullptr || !row->is_inactive());

    AssertionDebugWindow& failure = open("failure.csp");
    ASSERT_TRUE(rows(failure)[0]->is_inactive());
    failure.ui().hideInactiveCheckBox->setChecked(true);
    settle();
    EXPECT_EQ(rows(failure).size(), 2u);
}

TEST_F(BehaviourRowsTest, SelectingAnEventOrANode)
{
    Theme const& theme = *Theme::instance();
    QColor const green = theme.green_traffic_light_color();
    AssertionDebugWindow& window = open("nested.csp");
    current(window).expand_all();
    settle();
    std::vector<BehaviourItem*> const shown = rows(window);
    BehaviourItem& specification = *shown[0];
    BehaviourItem& implementation = *shown[1];

    click(window, implementation, cell_centre(implementation, 2));
    QRectF const column = implementation.edges()[2]->boundingRect();
    // The column is shaded in every row; the clicked cell is framed in green in its own row only.
    QImage const own = render(implementation);
    QImage const other = render(specification);
    EXPECT_GT(pixels_of(own, implementation, green, column.left(), column.right()), 0);
    EXPECT_EQ(pixels_of(other, specification, green, 0, 10000), 0);
    EXPECT_GT(pixels_of(other, specification, theme.highlight_color(), column.left(), column.right()), 0);
    EXPECT_TRUE(window.ui().behaviourInformation->isVisible());
    EXPECT_TRUE(window.ui().eventInformation->isVisible());
    EXPECT_FALSE(window.ui().nodeInformation->isVisible());
    EXPECT_FALSE(window.ui().selectionHintLabel->isVisible());
    save(window, QStringLiteral("event-selected"));

    // A column in which the row performs no event: the behaviour panel, no event panel.
    BehaviourItem& component = row_named(window, "C");
    click(window, component, cell_centre(component, 0));
    EXPECT_EQ(current(window).selected_row(), &component);
    EXPECT_TRUE(window.ui().behaviourInformation->isVisible());
    EXPECT_FALSE(window.ui().eventInformation->isVisible());

    // A node: framed in its row and, dashed, wherever the same machine is in the same state.
    AssertionDebugWindow& determinism = open("determinism.csp");
    BehaviourItem& first = *rows(determinism)[0];
    BehaviourItem& second = *rows(determinism)[1];
    ASSERT_EQ(first.behaviour().machine(), second.behaviour().machine());
    click(determinism, first, node_centre(first, 0));
    EXPECT_EQ(current(determinism).selected_node(), 0);
    EXPECT_TRUE(determinism.ui().nodeInformation->isVisible());
    EXPECT_FALSE(determinism.ui().eventInformation->isVisible());
    double const x = second.nodes()[0]->x();
    EXPECT_GT(pixels_of(render(first), first, green, x - 12, x + 12), 0);
    EXPECT_GT(pixels_of(render(second), second, green, x - 12, x + 12), 0);
    EXPECT_EQ(pixels_of(render(second), second, green, x + 12, 10000), 0);
    save(determinism, QStringLiteral("node-selected"));
}

} // namespace
} // namespace Corvane::GUI::Testing
