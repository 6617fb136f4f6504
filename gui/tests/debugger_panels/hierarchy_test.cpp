// The machine hierarchy column and the machine name float over the rows of real counterexamples in a
// debugger scene and view, and the debug window with its panels filled.
#include <algorithm>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "core/input/interactive_assertion.h"
#include "core/theme.h"
#include "event_loop.h"
#include "gui/assertion_debug_window.h"
#include "gui/debug_viewer/behaviour_event_information_widget.h"
#include "gui/debug_viewer/behaviour_information_widget.h"
#include "gui/debug_viewer/behaviour_item.h"
#include "gui/debug_viewer/counterexample_item.h"
#include "gui/debug_viewer/extended_graphics_scene.h"
#include "gui/debug_viewer/extended_graphics_text_item.h"
#include "gui/debug_viewer/extended_graphics_view.h"
#include "gui/debug_viewer/machine_hierarchy_item.h"
#include "gui/debug_viewer/machine_name_float.h"
#include "gui/widgets/node_information_widget.h"
#include "gui/widgets/progress_spinner.h"
#include "panels_fixture.h"
#include "pictures.h"
#include "refinement/counterexamples/behaviour.h"

namespace Corvane::GUI::Testing {
namespace {

// The gap that the expected positions are reckoned with; it has to equal the one the column itself
// uses, or the sums below no longer hold.
constexpr double margin = 4;

// A counterexample item of one of the script's checks in a debugger scene with a view, divided.
class CounterexamplePage : public ::testing::Test {
protected:
    // Must come first in a test, since item is null until then. The item joins the scene before
    // the division, and the layout is run last, so that it sees the divided behaviours.
    void open(QString const& assertion)
    {
        view.resize(900, 500);
        item = new CounterexampleItem(script().checked(assertion), script().counterexample(assertion),
                                      script().tracker(), nullptr);
        scene.addItem(item);
        // A failed ASSERT leaves only this function: the test that called it goes on, with an item
        // that has not been laid out.
        ASSERT_TRUE(divide(*item));
        relayout();
    }

    // The item's layout waits as a posted event. This delivers the events pending for the item at
    // once, 0 meaning every type; without it a test would still see the texts and edges from
    // before its change.
    void relayout() { QCoreApplication::sendPostedEvents(item, 0); }

    MachineHierarchyItem& hierarchy() { return *item->machine_hierarchy_item(); }
    MachineNameFloat& name_float() { return *item->machine_name_float(); }

    // The hierarchy's texts of the row.
    QList<ExtendedGraphicsTextItem*> texts_of(BehaviourItem const* row)
    {
        QList<ExtendedGraphicsTextItem*> texts;
        // Each text carries the row it was made for under data key 256. This is the only link from
        // a text back to its row that the tests use.
        for (ExtendedGraphicsTextItem* text : hierarchy().text_items())
            if (qvariant_cast<BehaviourItem*>(text->data(256)) == row)
                texts.append(text);
        return texts;
    }
    ExtendedGraphicsTextItem* text_of(BehaviourItem const* row, QString const& text)
    {
        // Compares the full text, not the elided one on show, so a long name is found by its whole
        // length. Null means that the row has no such text, which some tests expect.
        for (ExtendedGraphicsTextItem* candidate : texts_of(row))
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }
    BehaviourItem* row_named(QString const& name)
    {
        for (BehaviourItem* row : item->displayed_behaviours())
            if (row->machine_name() == name)
                return row;
        // Records the failure but does not end the test, so the caller has to check for null
        // before using the row.
        ADD_FAILURE() << "no row " << name.toStdString();
        return nullptr;
    }

    // Sends the scene a left-button event 2 below the text's top edge, in the middle (the "+" under the
    // last row reaches below the column); whether an item accepted it.
    bool mouse(QEvent::Type type, QGraphicsItem const* target)
    {
        // The texts lie around their position, so x = 0 is their middle, and adding to the top
        // goes downwards.
        return mouse_at(type, target->mapToScene(QPointF(0, target->boundingRect().top() + 2)));
    }
    bool mouse_at(QEvent::Type type, QPointF const& point)
    {
        // The event is put together by hand and sent to the scene, which picks the item at that
        // point. The positions must agree with each other, hence the screen position worked out
        // through the view.
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(point);
        event.setScreenPos(view.mapToGlobal(view.mapFromScene(point)));
        event.setButton(Qt::LeftButton);
        // button() names the button that changed, buttons() those still held: after a release
        // there is none.
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        event.setButtonDownScenePos(Qt::LeftButton, point);
        event.setButtonDownScreenPos(Qt::LeftButton, event.screenPos());
        // Events start out accepted. Clearing the flag first makes sure that true afterwards means
        // that an item took the event.
        event.setAccepted(false);
        QApplication::sendEvent(&scene, &event);
        return event.isAccepted();
    }

    // The scene must stay declared before the view, which is built on it and has to go first. The
    // scene also owns the item, so the plain pointer below is not deleted here.
    ExtendedGraphicsScene scene;
    ExtendedGraphicsView view{&scene};
    CounterexampleItem* item = nullptr;
};

// The width of the glyphs themselves after elision, rather than the advance width. It serves to
// work out how wide a column of operator texts is.
double tight_width(QString const& text, int characters)
{
    return QFontMetricsF(Theme::instance()->fixed_width_font())
        .tightBoundingRect(ExtendedGraphicsTextItem::elided_text(text, characters))
        .width();
}

// The points of a path, in order.
QList<QPointF> points_of(QPainterPath const& path)
{
    // The starts of separate lines are listed like other points, so two neighbours in the list
    // need not be joined. The tests look for the start of a line and take the point after it as
    // its end.
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.append(path.elementAt(i));
    return points;
}

// What the item draws, on a white image of the given size with the origin at `origin`.
QImage drawn(QGraphicsItem& item, QSize size, QPointF origin)
{
    // Calls the item's paint directly, so neither its children nor the rest of the scene get into
    // the picture. The origin says where the item's own (0, 0) falls, which matters for items that
    // draw at negative coordinates.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(origin);
    item.paint(&painter, nullptr, nullptr);
    return image;
}

// A single top-level row with an operator text and no machine name: for a text 30 wide the operator is
// centred at 15, its end point is 34, and the right edge X = 34 + 5 + 8 + 5 = 52.
TEST_F(CounterexamplePage, SingleTopLevelRow)
{
    open(QStringLiteral("LOOP \\ {z} :[divergence free]"));
    ASSERT_EQ(item->displayed_behaviours().size(), 1);
    BehaviourItem* const row = item->displayed_behaviours().front();
    ASSERT_FALSE(row->operator_text().isEmpty());
    ASSERT_TRUE(row->machine_name().isEmpty());
    ASSERT_TRUE(row->has_children());

    ExtendedGraphicsTextItem* const operator_text = text_of(row, row->operator_text());
    ASSERT_NE(operator_text, nullptr);
    double const w = operator_text->boundingRect().width();
    // The level of the row's steps, brought from the row's coordinates into the column's; the
    // texts and lines of a row share it.
    double const y = hierarchy().mapFromItem(row, QPointF(0, row->node_line())).y();
    EXPECT_EQ(operator_text->pos(), QPointF(w / 2, y));
    EXPECT_EQ(operator_text->pen().color(), Theme::instance()->machine_hierarchy_edge_color());

    double const end = w + margin;
    // The factor 1 is the single level of operators here. The name column starts 8 before the
    // right edge, for the text 30 wide at 52 - 8 = 44.
    double const right = end + 5 * 1 + 2 * margin + 5;
    EXPECT_DOUBLE_EQ(hierarchy().boundingRect().width(), right);
    EXPECT_DOUBLE_EQ(hierarchy().machine_name_column_start(), right - 2 * margin);
    // Each entry pairs a colour with a path: 0 holds the tree's lines, 1 the separators between
    // top-level trees and 2 the lines that lead to the names. With one tree the separators are
    // empty, and without a name the name line runs through to the right edge.
    ASSERT_EQ(hierarchy().edge_paths().size(), 3);
    EXPECT_EQ(hierarchy().edge_paths()[2].first, Theme::instance()->primary_text_color());
    EXPECT_EQ(points_of(hierarchy().edge_paths()[2].second), QList<QPointF>({QPointF(end, y), QPointF(right, y)}));
    EXPECT_TRUE(hierarchy().edge_paths()[1].second.isEmpty());

    // The collapsed row can be divided.
    ExtendedGraphicsTextItem* const plus = text_of(row, QStringLiteral("+"));
    ASSERT_NE(plus, nullptr);
    EXPECT_EQ(plus->toolTip(), "Click to divide");
    EXPECT_EQ(plus->pen().color(), Theme::instance()->prompt_color());
    EXPECT_EQ(plus->cursor().shape(), Qt::PointingHandCursor);
    // The operator and the "+" only: an empty machine name adds no text.
    EXPECT_EQ(texts_of(row).size(), 2);
}

// A child hangs from just below its parent's operator and is centred at the parent's x plus half its
// column's width plus 5; a child without operator text gets its connector in the name lines' colour.
TEST_F(CounterexamplePage, ChildrenAndTheirConnectors)
{
    open(QStringLiteral("LOOP \\ {z} :[divergence free]"));
    BehaviourItem* const root = item->displayed_behaviours().front();
    // The children show up in the column only after the layout that follows. That layout also
    // takes the "+" away, so a pointer to it must not be kept across relayout.
    mouse(QEvent::GraphicsSceneMouseDoubleClick, text_of(root, QStringLiteral("+")));
    relayout();
    ASSERT_TRUE(root->children_displayed());
    ASSERT_GE(item->displayed_behaviours().size(), 2);
    EXPECT_EQ(text_of(root, QStringLiteral("+")), nullptr);

    ExtendedGraphicsTextItem* const parent_text = text_of(root, root->operator_text());
    double const px = parent_text->pos().x();
    // The lines to the children leave 4 below the operator text: for a text 12 high, 6 + 4 = 10
    // below its centre.
    double const anchor_y = parent_text->pos().y() + parent_text->boundingRect().height() / 2 + margin;
    double column = 0;
    bool without_operator = false;
    // The widest operator text among the children sets the width of their column, with each text
    // elided to 10 characters and 4 added on both sides. Texts 20 and 30 wide give 30 + 8 = 38, so
    // the children are centred at px + 19 + 5 = px + 24. Children without an operator do not
    // count.
    for (BehaviourItem* child : root->sub_behaviours()) {
        if (!child->operator_text().isEmpty())
            column = std::max(column, 2 * margin + tight_width(child->operator_text(), 10));
        without_operator = without_operator || child->operator_text().isEmpty();
    }
    // Without such a child the branch that checks the connector in the name lines' colour would be
    // skipped and the test would pass without having tried it.
    ASSERT_TRUE(without_operator);
    for (BehaviourItem* child : root->sub_behaviours()) {
        double const y = hierarchy().mapFromItem(child, QPointF(0, child->node_line())).y();
        double const x = px + column / 2 + 5;
        QList<QPointF> const tree = points_of(hierarchy().edge_paths()[0].second);
        // The connector goes down from the parent's anchor to the level of the child and turns
        // there, so both points are on the tree's path.
        EXPECT_TRUE(tree.contains(QPointF(px, anchor_y)));
        EXPECT_TRUE(tree.contains(QPointF(px, y)));
        // Without an operator the level part of the connector belongs to the name lines: the
        // turning point must be followed there by the child's x on the same level.
        if (child->operator_text().isEmpty()) {
            QList<QPointF> const names = points_of(hierarchy().edge_paths()[2].second);
            int const at = names.indexOf(QPointF(px, y));
            ASSERT_GE(at, 0);
            EXPECT_EQ(names[at + 1], QPointF(x, y));
        } else {
            ExtendedGraphicsTextItem* const text = text_of(child, child->operator_text());
            EXPECT_EQ(text->pos(), QPointF(x, y));
            // The line stops 4 short of the operator text: for a text 20 wide, at x - 10 - 4 = x -
            // 14.
            EXPECT_TRUE(tree.contains(QPointF(x - text->boundingRect().width() / 2 - margin, y)));
        }
        // The child's name, right-aligned 9 before the right edge.
        if (!child->machine_name().isEmpty()) {
            ExtendedGraphicsTextItem* const name = text_of(child, child->machine_name());
            ASSERT_NE(name, nullptr);
            EXPECT_DOUBLE_EQ(name->pos().x() + name->boundingRect().width() / 2,
                             hierarchy().boundingRect().width() - 9);
        }
    }
    // Empty space of the column is left to others.
    QPointF const empty = hierarchy().mapToScene(QPointF(1, hierarchy().boundingRect().bottom() - 1));
    // Confirms that the point hits the column itself. Were a text on top there, the events below
    // would go to that text and prove nothing about empty space.
    ASSERT_EQ(scene.itemAt(empty, QTransform()), &hierarchy());
    EXPECT_FALSE(mouse_at(QEvent::GraphicsSceneMouseDoubleClick, empty));
    mouse_at(QEvent::GraphicsSceneMouseRelease, empty);
    EXPECT_TRUE(root->children_displayed());
    EXPECT_EQ(item->selected_row(), nullptr);

    // The double click on the operator text hides the children again.
    mouse(QEvent::GraphicsSceneMouseDoubleClick, text_of(root, root->operator_text()));
    relayout();
    EXPECT_FALSE(root->children_displayed());
}

// Names are elided to 16 characters, keeping the part after the last "::" as far as it can; line feeds
// are shown and copied without them.
TEST_F(CounterexamplePage, MachineNames)
{
    open(QStringLiteral("STOP [T= NAMES"));
    // Named rows may lie deep in the tree, and row_named looks only among those displayed.
    item->expand_all();
    relayout();
    struct Case {
        QString name;
        QString shown;
    };
    QString const ellipsis = QString::fromUtf8("…");
    // After a leading ellipsis 16 characters remain. The 20 letters lose their first four. In the
    // name with "M::" the 16 are made up of "::", a second ellipsis and the last 13 letters. The
    // long name keeps "f_many_letters})", which is 16 as well, and "Outer::Inner" with its 12 is
    // left whole.
    for (Case const& c :
         {Case{"Outer::Inner", "Outer::Inner"}, Case{"abcdefghijklmnopqrst", ellipsis + "efghijklmnopqrst"},
          Case{"M::abcdefghijklmnopqrst", ellipsis + "::" + ellipsis + "hijklmnopqrst"},
          Case{"WRAPPED({long_event_number_one_with_a_name_of_many_letters, "
               "long_event_number_two_with_a_name_of_many_letters}, "
               "{long_event_number_three_with_a_name_of_many_letters})",
               ellipsis + "f_many_letters})"}}) {
        BehaviourItem* const row = row_named(c.name);
        ASSERT_NE(row, nullptr);
        ExtendedGraphicsTextItem* const text = text_of(row, c.name);
        ASSERT_NE(text, nullptr) << c.name.toStdString();
        // text() gives the whole name, so what is shown can only be compared as a picture. The
        // reference has the same font, pen and brush; -1 lifts its limit, as the expected string
        // is already elided and, at 17 characters, must not be shortened again.
        ExtendedGraphicsTextItem reference;
        reference.setFont(text->font());
        reference.setPen(text->pen());
        reference.setBrush(text->brush());
        reference.setMaximumCharacters(-1);
        reference.setText(c.shown);
        // Two spare pixels keep the edge of the glyphs inside the image, and the centre is the
        // origin because a text is drawn around its position.
        QSize const size = text->boundingRect().size().toSize() + QSize(2, 2);
        QPointF const centre(size.width() / 2.0, size.height() / 2.0);
        EXPECT_EQ(drawn(*text, size, centre), drawn(reference, size, centre)) << c.name.toStdString();
    }

    // Copy takes the whole name.
    ExtendedGraphicsTextItem* const text =
        text_of(row_named(QStringLiteral("M::abcdefghijklmnopqrst")), QStringLiteral("M::abcdefghijklmnopqrst"));
    QMenu menu;
    text->add_context_menu_items(menu);
    // The first entry of the menu is the copy. It must give the 23 characters of the name although
    // only 17 are shown.
    menu.actions().front()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "M::abcdefghijklmnopqrst");

    view.resize(1100, 450);
    view.show();
    save_picture(view, 75, QStringLiteral("nested_hierarchy"));
}

TEST_F(CounterexamplePage, ClickSelectsTheRowWithoutAnEvent)
{
    open(QStringLiteral("TSPEC [T= TIMPL"));
    BehaviourItem* const implementation = item->displayed_behaviours().back();
    ExtendedGraphicsTextItem* const name = text_of(implementation, implementation->machine_name());
    ASSERT_NE(name, nullptr);
    // The press comes first because it makes the text under it the receiver of the release that
    // follows.
    mouse(QEvent::GraphicsSceneMousePress, name);
    mouse(QEvent::GraphicsSceneMouseRelease, name);
    EXPECT_EQ(item->selected_row(), implementation);
    // -1 means that the row is selected as a whole, with no event or node of it.
    EXPECT_EQ(item->selected_event(), -1);
    EXPECT_EQ(item->selected_node(), -1);
    EXPECT_FALSE(implementation->children_displayed());

    // The band across the column level with the selected row.
    QRectF const band = hierarchy().mapRectFromItem(implementation, implementation->boundingRect());
    // The extra pixel makes up for the width and height being rounded to whole numbers. The pixel
    // is taken at x = 1, close to the left edge, because the band has to reach across the whole
    // column and not just lie behind the name.
    QImage const image = drawn(hierarchy(), hierarchy().boundingRect().size().toSize() + QSize(1, 1), QPointF());
    EXPECT_EQ(image.pixelColor(1, int(band.center().y())), Theme::instance()->highlight_color());
}

// Two root rows: a separator under SPEC's tree, none under the last row.
TEST_F(CounterexamplePage, SeparatorBetweenTopLevelTrees)
{
    open(QStringLiteral("TSPEC [T= TIMPL"));
    // Exactly two rows, both at the top level, so the bottom of the first row is also the bottom
    // of its tree.
    ASSERT_EQ(item->displayed_behaviours().size(), 2);
    BehaviourItem* const specification = item->displayed_behaviours().front();
    QRectF const r = specification->boundingRect();
    double const bottom = hierarchy().mapFromItem(specification, r.bottomLeft()).y();
    EXPECT_EQ(hierarchy().edge_paths()[1].first, Theme::instance()->prompt_color());
    // The two points are one line across the full width; a separator under the last row would add
    // two more.
    EXPECT_EQ(points_of(hierarchy().edge_paths()[1].second),
              QList<QPointF>({QPointF(0, bottom), QPointF(hierarchy().boundingRect().width(), bottom)}));
}

TEST_F(CounterexamplePage, HiddenRowsAddNeitherTextsNorColumns)
{
    open(QStringLiteral("LOOP \\ {z} :[divergence free]"));
    double const collapsed_width = hierarchy().boundingRect().width();
    item->expand_all();
    relayout();
    EXPECT_GT(hierarchy().boundingRect().width(), collapsed_width);
    // Hides the child rows directly instead of collapsing the root, so they are still among the
    // displayed behaviours and the column has to leave them out by their visibility.
    for (BehaviourItem* row : item->displayed_behaviours())
        if (row->parent_item() != nullptr)
            row->hide();
    // The layout is called directly here, and again for the float below, instead of waiting for a
    // posted event.
    hierarchy().relayout();
    BehaviourItem* const root = item->displayed_behaviours().front();
    // What is left is the root's own texts, and the width is again that of the collapsed tree,
    // since hidden rows must not hold a column open.
    EXPECT_EQ(hierarchy().text_items().size(), texts_of(root).size());
    EXPECT_DOUBLE_EQ(hierarchy().boundingRect().width(), collapsed_width);
    name_float().relayout();
    EXPECT_EQ(name_float().text_items().size(), 1);
}

// ---- Machine name float ----

TEST_F(CounterexamplePage, FloatNamesAndSpan)
{
    open(QStringLiteral("STOP [T= NAMES"));
    item->expand_all();
    relayout();
    QFontMetricsF const metrics(Theme::instance()->fixed_width_font());
    double const width = name_float().boundingRect().width();
    // Unnamed rows are labelled too, so the float must be at least as wide as that label even when
    // the names are shorter.
    EXPECT_GE(width, metrics.horizontalAdvance(QStringLiteral("(Unnamed)")));
    EXPECT_DOUBLE_EQ(name_float().opacity(), 0.8);

    QList<BehaviourItem*> const rows = item->displayed_behaviours();
    // The texts stand in the order of the displayed rows, one for each row, so an index into one
    // list serves for the other. The look-ups further down rely on it.
    ASSERT_EQ(name_float().text_items().size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        ExtendedGraphicsTextItem* const text = name_float().text_items()[i];
        // The name is copied first because remove changes the string it is called on.
        QString const expected = rows[i]->machine_name().isEmpty() ? QStringLiteral("(Unnamed)") :
                                                                     QString(rows[i]->machine_name()).remove('\n');
        EXPECT_EQ(text->text(), expected);
        // Right-aligned on the float's right edge, level with the row's steps.
        EXPECT_DOUBLE_EQ(text->pos().x() + text->boundingRect().width() / 2, width);
        EXPECT_DOUBLE_EQ(text->pos().y(), name_float().mapFromItem(rows[i], QPointF(0, rows[i]->node_line())).y());
    }
    // A long name: the ellipsis and its last 16 characters.
    BehaviourItem* const long_named = row_named(QStringLiteral("abcdefghijklmnopqrst"));
    ExtendedGraphicsTextItem* const long_name = name_float().text_items()[int(rows.indexOf(long_named))];
    ExtendedGraphicsTextItem reference;
    reference.setFont(long_name->font());
    reference.setPen(long_name->pen());
    reference.setBrush(long_name->brush());
    reference.setMaximumCharacters(-1);
    reference.setText(QString::fromUtf8("…efghijklmnopqrst"));
    QSize const text_size = long_name->boundingRect().size().toSize() + QSize(2, 2);
    QPointF const text_centre(text_size.width() / 2.0, text_size.height() / 2.0);
    EXPECT_EQ(drawn(*long_name, text_size, text_centre), drawn(reference, text_size, text_centre));

    // Makes sure that the script still has a row without a name; otherwise the fallback label in
    // the loop above would have gone unchecked.
    auto const unnamed =
        std::find_if(rows.begin(), rows.end(), [](BehaviourItem* row) { return row->machine_name().isEmpty(); });
    ASSERT_NE(unnamed, rows.end());
    EXPECT_EQ(name_float().text_items()[int(unnamed - rows.begin())]->text(), "(Unnamed)");

    // The float covers the rows exactly, from the top of the first to the bottom of the last.
    QRectF const bounds = name_float().boundingRect();
    EXPECT_DOUBLE_EQ(bounds.top(), name_float().mapFromItem(rows.front(), rows.front()->boundingRect().topLeft()).y());
    EXPECT_DOUBLE_EQ(bounds.bottom(),
                     name_float().mapFromItem(rows.back(), rows.back()->boundingRect().bottomLeft()).y());

    // The band follows the selected row and goes with the selection.
    BehaviourItem* const selected = rows.back();
    // The largest unsigned value turns into -1 as an int, which is the selection of a row without
    // an event.
    item->set_selected_event_cell(selected, 0xFFFFFFFF);
    QRectF const band = name_float().mapRectFromItem(selected, selected->boundingRect());
    QSize const size(int(bounds.width()) + 1, int(bounds.bottom()) + 1);
    // The float's rectangle need not start at 0. Shifting by its top puts the first row at the top
    // of the image, and band_y is reckoned from the same top.
    QPointF const origin(0, -bounds.top());
    int const band_y = int(band.center().y() - bounds.top());
    EXPECT_EQ(drawn(name_float(), size, origin).pixelColor(1, band_y), Theme::instance()->highlight_color());
    // A null row clears the selection, and the pixel that had the highlight must fall back to the
    // base colour.
    item->set_selected_event_cell(nullptr, 0xFFFFFFFF);
    EXPECT_EQ(drawn(name_float(), size, origin).pixelColor(1, band_y), Theme::instance()->base_color());
}

TEST_F(CounterexamplePage, FloatShowsWhileTheNamesAreScrolledAway)
{
    open(QStringLiteral("RUN({y, z}) [T= NESTED"));
    item->expand_all();
    relayout();
    // Narrow enough that the expanded rows do not fit, so that there is something to scroll. At
    // the left end the names of the column are in view and the float stays hidden.
    view.resize(260, 400);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(name_float().isVisible());

    QScrollBar* const bar = view.horizontalScrollBar();
    // Without a range to scroll, the steps below would leave the view where it is and test
    // nothing.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    EXPECT_TRUE(name_float().isVisible());
    // The float keeps to the left edge of what the view shows, in scene coordinates, and so moves
    // along with the scrolling.
    EXPECT_DOUBLE_EQ(name_float().scenePos().x(), view.mapToScene(0, 0).x());
    save_picture(view, 75, QStringLiteral("float_in_view"));

    bar->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(name_float().isVisible());
}

// ---- The debug window with its panels ----

TEST(DebugWindowPanels, PanelsOfTheSelection)
{
    // The guarded pointer turns null when the window is deleted, which is how the end of the test
    // learns that the window has really gone.
    QPointer<AssertionDebugWindow> const window = new AssertionDebugWindow(
        script().checked(QStringLiteral("RUN({y, z}) [T= NESTED")), script().tracker(), nullptr);
    // However the test ends, the window goes before the session that its tracker belongs to.
    struct ClosedAtEnd {
        QPointer<AssertionDebugWindow> window;
        ~ClosedAtEnd()
        {
            // The window may have been deleted before the test ends, and there is nothing to close
            // then.
            if (window.isNull())
                return;
            window->close();
            // Closing only asks for the deletion, which comes later as a posted event. Such events
            // are sent here by their type, because plain event processing outside a running event
            // loop can leave them in the queue.
            EXPECT_TRUE(handle_events_until([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return window.isNull();
            }));
        }
    } const closed_at_end{window};
    window->resize(1300, 700);
    window->show();
    // No running division is not enough by itself, since that also holds before one has begun. An
    // item with displayed rows shows that the result has arrived.
    ASSERT_TRUE(handle_events_until([&] {
        return window->running_divisions() == 0 && window->current_item() != nullptr &&
               !window->current_item()->displayed_behaviours().isEmpty();
    }));
    CounterexampleItem* const item = window->current_item();
    item->expand_all();
    QCoreApplication::sendPostedEvents();
    ASSERT_GE(item->displayed_behaviours().size(), 2);
    BehaviourItem* const implementation = item->displayed_behaviours()[1];
    // With no edges the index below would be -1, which selects the row without an event and leaves
    // the event panel nothing to show.
    ASSERT_FALSE(implementation->edges().isEmpty());
    // The last step: z, synchronised between RIGHT and LAST.
    item->set_selected_event_cell(implementation, static_cast<unsigned int>(implementation->edges().size() - 1));
    QCoreApplication::processEvents();
    BehaviourInformationWidget* const behaviour_panel = window->ui().behaviourInformation;
    BehaviourEventInformationWidget* const event_panel = window->ui().eventInformation;
    NodeInformationWidget* const node_panel = window->ui().nodeInformation;
    // Compares addresses: the panel must refer to the row's own behaviour, not to an equal one.
    EXPECT_EQ(behaviour_panel->behaviour(), &implementation->behaviour());
    EXPECT_TRUE(event_panel->eventName->isVisible());
    EXPECT_EQ(event_panel->eventName->text(), "z");
    // The node panel shows the state before the event, as a click on that node would.
    Behaviour const& behaviour = implementation->behaviour();
    // Entry i of the path is the state before step i, and the last entry is the state after the
    // trace. For a trace of three steps this takes entry 2, the state in which the third event
    // happens. The behaviour keeps the ownership of the node.
    Node const* const node = behaviour.node_path()[behaviour.trace().size() - 1].get();
    node_panel->set_node(script().compiler_session(), script().tracker(), behaviour.machine(), node, &behaviour);
    node_panel->setVisible(true);
    // The picture is to show the finished panels, so it waits for the spinner to go. As this is an
    // EXPECT, the picture is saved even when the wait fails.
    EXPECT_TRUE(handle_events_until([&] { return !window->spinner()->isVisible(); }, 10000));
    save_picture(*window, 75, QStringLiteral("debug_window_panels"));
}

} // namespace
} // namespace Corvane::GUI::Testing
