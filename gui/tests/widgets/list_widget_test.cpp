// The extended list widget's size hints that follow its rows, its copy shortcut, and rows inserted with
// insertItem growing the surrounding layout at once.
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "gui/debug_viewer/extended_list_widget.h"

namespace Corvane::GUI {
namespace {

// Adds rows of the given height.
void add_rows(ExtendedListWidget& list, int count, int height)
{
    for (int i = 0; i < count; ++i) {
        // Passing the list to the constructor appends the row and gives the list ownership of it.
        auto* const row = new QListWidgetItem(QStringLiteral("event %1").arg(i), &list);
        // A fixed height keeps the expected sums independent of the font.
        row->setSizeHint(QSize(60, height));
    }
}

TEST(ExtendedListWidget, SizeHintsFollowTheRowsUpToTheMaximumHeight)
{
    ExtendedListWidget empty;
    // Without rows the list takes no height at all, not even as a minimum.
    EXPECT_EQ(empty.sizeHint().height(), 0);
    EXPECT_EQ(empty.minimumSizeHint().height(), 0);
    EXPECT_EQ(empty.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(empty.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    ExtendedListWidget five;
    add_rows(five, 5, 20);
    // Five rows of 20 make 100, and the width is the widest row's plus 20. The minimum height
    // below is that of two rows.
    EXPECT_EQ(five.sizeHint(), QSize(five.sizeHintForColumn(0) + 20, 100));
    EXPECT_EQ(five.minimumSizeHint(), QSize(five.sizeHintForColumn(0) + 20, 40));
    EXPECT_EQ(five.maximumSizeHint(), five.sizeHint());

    ExtendedListWidget limited;
    add_rows(limited, 5, 20);
    limited.setMaximumHeight(60);
    // The rows need 100 but only 60 are allowed, so room for the scroll bar is added in both
    // dimensions. The hint itself is not cut to 60; that is left to the maximum height.
    EXPECT_EQ(limited.sizeHint(), five.sizeHint() + limited.verticalScrollBar()->sizeHint());
    EXPECT_EQ(limited.minimumSizeHint(), five.minimumSizeHint());
}

TEST(ExtendedListWidget, CopyPutsTheSelectedRowsOneALineWithoutAFinalLineFeed)
{
    ExtendedListWidget list;
    // The default mode holds only one selected row at a time.
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    add_rows(list, 5, 20);
    // Known content shows that copying with nothing selected replaces the clipboard with an empty
    // text instead of leaving it alone.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QString());

    // Row 3 is left out, so the result also shows that gaps in the selection leave no blank line.
    for (int row : {1, 2, 4})
        list.item(row)->setSelected(true);
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("event 1\nevent 2\nevent 4"));
}

TEST(ExtendedListWidget, RowsInsertedWithInsertItemGrowTheSurroundingLayoutAtOnce)
{
    QWidget window;
    auto* const layout = new QVBoxLayout(&window);
    auto* const list = new ExtendedListWidget(&window);
    layout->addWidget(list);
    list->insertItem(0, QStringLiteral("first"));
    // The layout remembers its hint until it is told of a change, and no events are processed in
    // this test, so each insertion itself has to announce the new size.
    int const one_row = layout->sizeHint().height();
    list->insertItem(1, QStringLiteral("second"));
    list->insertItem(0, QStringLiteral("zeroth"));
    // Comparing with the height for one row cancels the layout's margins, leaving just the two
    // added rows.
    EXPECT_EQ(layout->sizeHint().height(), one_row + 2 * list->sizeHintForRow(0));
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("zeroth"));
}

} // namespace
} // namespace Corvane::GUI
