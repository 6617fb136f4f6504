// The extended graphics text item: elision, the display text and "Copy", geometry centred on the origin,
// the hover darkening, size hints, and metrics taken only when something changed; and the simple text
// layout item's geometry.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <gtest/gtest.h>

#include "gui/debug_viewer/extended_graphics_text_item.h"
#include "paint_recorder.h"
#include "widget_fixtures.h"

namespace Corvane::GUI {
namespace {

using namespace Testing;

// The texts that the item paints, with the pen and brush of each, in item coordinates.
std::vector<PaintedText> painted_texts(QGraphicsItem& item)
{
    // Records the drawing calls instead of pixels, so tests can compare strings, pens and
    // positions exactly.
    PaintRecorder recorder(QSize(400, 400));
    QPainter painter(&recorder);
    QStyleOptionGraphicsItem option;
    item.paint(&painter, &option, nullptr);
    // Painting has to end before the recorder is read, and before it is destroyed.
    painter.end();
    return recorder.texts();
}

TEST(ExtendedGraphicsTextItem, ElidedTextKeepsTheLastCharactersOfTheTextWithItsSpacesCollapsed)
{
    struct Case {
        QString text;
        int limit;
        QString expected;
    };
    // The limit counts the kept characters, not the ellipsis in front of them. "a  b   c" has 8
    // characters, so a limit of 8 leaves it alone, while a limit of 4 collapses it to "a b c" and
    // keeps the last four, " b c". A limit of -1 turns shortening off.
    Case const cases[] = {
        {QStringLiteral("a  b   c"), 4, ellipsis() + QStringLiteral(" b c")},
        {QStringLiteral("a  b   c"), -1, QStringLiteral("a  b   c")},
        {QStringLiteral("a  b   c"), 8, QStringLiteral("a  b   c")},
        {QStringLiteral("abcdefghijk"), 10, ellipsis() + QStringLiteral("bcdefghijk")},
        {QStringLiteral("abcdefghij"), 10, QStringLiteral("abcdefghij")},
        // The length is tested before the spaces are collapsed.
        {QStringLiteral("a      b"), 5, ellipsis() + QStringLiteral("a b")},
        {QStringLiteral("  leading and trailing  "), 12, ellipsis() + QStringLiteral("and trailing")},
        {QString(), 0, QString()},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(ExtendedGraphicsTextItem::elided_text(c.text, c.limit), c.expected)
            << '"' << c.text.toStdString() << "\" to " << c.limit;
    }
}

TEST(ExtendedGraphicsTextItem, ADisplayTextIsShownUnchangedWhileCopyCopiesTheFullTrimmedText)
{
    ExtendedGraphicsTextItem item;
    // Outer white space is trimmed when the text is set, tabs included. The remaining 23
    // characters exceed the default limit of 10, so the item paints the ellipsis and the last ten,
    // " c -> STOP".
    item.setText(QStringLiteral("  P = a -> b -> c -> STOP \t"));
    EXPECT_EQ(item.text(), QStringLiteral("P = a -> b -> c -> STOP"));
    std::vector<PaintedText> texts = painted_texts(item);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, ellipsis() + QStringLiteral(" c -> STOP"));

    ExtendedGraphicsTextItem shortened;
    // The second argument is painted as given: it keeps its leading spaces and is not shortened,
    // although its 12 characters exceed the default limit.
    shortened.setText(QStringLiteral("  P = a -> b -> c -> STOP  "), QStringLiteral("  P = a -> \u2026"));
    texts = painted_texts(shortened);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, QStringLiteral("  P = a -> \u2026"));

    QMenu menu;
    shortened.add_context_menu_items(menu);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Copy"));
    // Emptied first, so that text left from an earlier copy cannot satisfy the check.
    QApplication::clipboard()->clear();
    menu.actions()[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("P = a -> b -> c -> STOP"));
}

// The glyphs of a single line fill the bounding rectangle, which is centred on the item's origin.
TEST(ExtendedGraphicsTextItem, ASingleLineIsCentredOnTheOriginAndFillsItsBoundingRectangle)
{
    ExtendedGraphicsTextItem item;
    QFont font = item.font();
    // A size in pixels does not depend on the screen's resolution, and large glyphs make the
    // tolerance of 1.5 pixels small by comparison.
    font.setPixelSize(30);
    item.setFont(font);
    item.setPen(QPen(Qt::black));
    item.setText(QStringLiteral("Behaviour"));
    QRectF const bounds = item.boundingRect();
    // An empty rectangle would pass the two centring checks below without proving anything.
    ASSERT_GT(bounds.width(), 0);
    EXPECT_DOUBLE_EQ(bounds.left(), -bounds.width() / 2);
    EXPECT_DOUBLE_EQ(bounds.top(), -bounds.height() / 2);

    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Puts the item's origin in the middle of the 400 by 200 image, so the parts at negative
    // coordinates are painted too.
    painter.translate(200, 100);
    QStyleOptionGraphicsItem option;
    item.paint(&painter, &option, nullptr);
    painter.end();
    QRect ink;
    // Grows a rectangle around every pixel that is not fully transparent. It starts out null, and
    // uniting a null rectangle with another gives the other one.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                ink |= QRect(x, y, 1, 1);
        }
    }
    QRectF const expected = bounds.translated(200, 100);
    EXPECT_NEAR(ink.left(), expected.left(), 1.5);
    // QRect's right() and bottom() name the last pixel inside, one less than the edge, hence the
    // added 1. The tolerance absorbs antialiasing and rounding to whole pixels.
    EXPECT_NEAR(ink.right() + 1, expected.right(), 1.5);
    EXPECT_NEAR(ink.top(), expected.top(), 1.5);
    EXPECT_NEAR(ink.bottom() + 1, expected.bottom(), 1.5);
}

TEST(ExtendedGraphicsTextItem, ATextWithALineFeedIsDrawnAsLeftAlignedLinesCentredOnTheOrigin)
{
    ExtendedGraphicsTextItem item;
    // Without this the default limit would shorten the text, and the two lines would not be
    // painted whole.
    item.setMaximumCharacters(-1);
    item.setText(QStringLiteral("a short line\nand a much longer second line"));
    QRectF const bounds = item.boundingRect();
    EXPECT_DOUBLE_EQ(bounds.center().x(), 0.0);
    EXPECT_DOUBLE_EQ(bounds.center().y(), 0.0);
    QFontMetricsF const metrics(item.font());
    // The widest line alone decides the width; the shorter one starts at the same left edge and is
    // not centred by itself.
    EXPECT_DOUBLE_EQ(bounds.width(), metrics.horizontalAdvance(QStringLiteral("and a much longer second line")));

    std::vector<PaintedText> const texts = painted_texts(item);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, QStringLiteral("a short line"));
    EXPECT_EQ(texts[1].text, QStringLiteral("and a much longer second line"));
    EXPECT_DOUBLE_EQ(texts[0].position.x(), bounds.left());
    EXPECT_DOUBLE_EQ(texts[1].position.x(), bounds.left());
    EXPECT_GT(texts[1].position.y(), texts[0].position.y());
}

TEST(ExtendedGraphicsTextItem, HoverDarkensPenAndBrushOnlyWithTheFlag)
{
    QColor const pen_colour(40, 120, 200);
    QColor const brush_colour(200, 100, 50);
    for (bool const highlight : {true, false}) {
        SCOPED_TRACE(highlight ? "highlighted on hover" : "not highlighted");
        QGraphicsScene scene;
        // The scene takes ownership in addItem and deletes the item at the end of each round.
        auto* const item = new ExtendedGraphicsTextItem;
        item->setText(QStringLiteral("tau"));
        item->setPen(QPen(pen_colour));
        item->setBrush(QBrush(brush_colour));
        item->setHighlightOnHover(highlight);
        scene.addItem(item);
        EXPECT_EQ(item->acceptHoverEvents(), highlight);

        // Sent straight to the item, so the test needs neither a view nor a real pointer.
        QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
        scene.sendEvent(item, &enter);
        std::vector<PaintedText> texts = painted_texts(*item);
        ASSERT_EQ(texts.size(), 1u);
        // darker(150) divides the brightness by 1.5, so the pen's strongest channel falls from 200
        // to about 133. The expected colour comes from the same call, so rounding cannot make them
        // differ.
        EXPECT_EQ(texts[0].pen.color(), highlight ? pen_colour.darker(150) : pen_colour);
        EXPECT_EQ(texts[0].brush.color(), highlight ? brush_colour.darker(150) : brush_colour);

        QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
        scene.sendEvent(item, &leave);
        texts = painted_texts(*item);
        ASSERT_EQ(texts.size(), 1u);
        // Leaving must bring back the exact colours that were set, not lighten the darkened ones,
        // which would lose precision.
        EXPECT_EQ(texts[0].pen.color(), pen_colour);
        EXPECT_EQ(texts[0].brush.color(), brush_colour);
    }
}

TEST(ExtendedGraphicsTextItem, SizeHintsAndGeometryOfBothLayoutItems)
{
    ExtendedGraphicsTextItem item;
    item.setText(QStringLiteral("Trace"));
    EXPECT_EQ(item.sizeHint(Qt::MaximumSize), QSizeF(1000000, 1000000));
    EXPECT_EQ(item.sizeHint(Qt::PreferredSize), item.boundingRect().size());
    EXPECT_EQ(item.sizeHint(Qt::MinimumSize), item.boundingRect().size());
    item.setGeometry(QRectF(10, 20, 100, 30));
    // This item's origin is its centre, so x is the middle of the rectangle, 10 + 100 / 2 = 60.
    // The y stays at the rectangle's top, 20.
    EXPECT_EQ(item.pos(), QPointF(60, 20));

    GraphicsSimpleTextLayoutItem simple(QStringLiteral("Trace"));
    EXPECT_EQ(simple.sizeHint(Qt::MaximumSize), QSizeF(1000000, 100000));
    EXPECT_EQ(simple.sizeHint(Qt::PreferredSize), simple.boundingRect().size());
    simple.setGeometry(QRectF(10, 20, 100, 30));
    // The simple item's x is its left edge, so half its width is taken from the middle, 60, to
    // centre it.
    EXPECT_EQ(simple.pos(), QPointF(60 - simple.boundingRect().width() / 2, 20));
}

class CountingTextItem : public ExtendedGraphicsTextItem {
public:
    // Counts each measurement and then lets the base class do the work, so the item behaves as
    // usual while the test watches how often it measures.
    void compute_metrics() override
    {
        ++measured;
        ExtendedGraphicsTextItem::compute_metrics();
    }
    int measured = 0;
};

TEST(ExtendedGraphicsTextItem, OnlyAChangedTextPenBrushFontOrLimitMakesTheItemMeasureAgain)
{
    // Each case pairs a setter call that changes nothing with one that does. The lambdas capture
    // nothing, so they convert to plain function pointers.
    struct Case {
        char const* name;
        void (*set_same)(CountingTextItem&);
        void (*set_other)(CountingTextItem&);
    };
    // The unchanged values are chosen with care: " label " equals "label" once trimmed, and the
    // default font and the limit of 10 are what a new item already has.
    Case const cases[] = {
        {"text", [](CountingTextItem& i) { i.setText(QStringLiteral(" label ")); },
         [](CountingTextItem& i) { i.setText(QStringLiteral("other")); }},
        {"pen", [](CountingTextItem& i) { i.setPen(QPen(Qt::red)); },
         [](CountingTextItem& i) { i.setPen(QPen(Qt::blue)); }},
        {"brush", [](CountingTextItem& i) { i.setBrush(QBrush(Qt::red)); },
         [](CountingTextItem& i) { i.setBrush(QBrush(Qt::blue)); }},
        {"font", [](CountingTextItem& i) { i.setFont(QFont()); },
         [](CountingTextItem& i) {
             QFont bold;
             bold.setBold(true);
             i.setFont(bold);
         }},
        {"limit", [](CountingTextItem& i) { i.setMaximumCharacters(10); },
         [](CountingTextItem& i) { i.setMaximumCharacters(3); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CountingTextItem item;
        item.setText(QStringLiteral("label"));
        item.setPen(QPen(Qt::red));
        item.setBrush(QBrush(Qt::red));
        // Measuring waits until the geometry is asked for, so the three setters before this call
        // cost one measurement together.
        item.boundingRect();
        EXPECT_EQ(item.measured, 1);
        c.set_same(item);
        item.boundingRect();
        // The size hint and painting use the metrics too and must get by with those already taken.
        item.sizeHint(Qt::PreferredSize);
        painted_texts(item);
        EXPECT_EQ(item.measured, 1);
        c.set_other(item);
        // The first call measures again and the second reuses the result, so the count ends at 2,
        // not 3.
        item.boundingRect();
        item.boundingRect();
        EXPECT_EQ(item.measured, 2);
    }
}

} // namespace
} // namespace Corvane::GUI
