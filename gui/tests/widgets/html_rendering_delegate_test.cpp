// The HTML delegate: sizes measured once per index until invalidated, the delegate's own style sheet for
// chosen indices (painting only), and an empty text that paints only the panel.
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include "gui/widgets/html_rendering_delegate.h"
#include "pictures.h"
#include "widget_fixtures.h"

namespace Corvane::GUI {
namespace {

using namespace Testing;

QString const view_sheet = QStringLiteral("span.event { color: #0000ff; }");
QString const delegate_sheet = QStringLiteral("span.event { color: #ff0000; font-size: 40px; }");

// A list view of HTML rows drawn by the delegate, with the view's style sheet colouring events blue.
class HTMLList : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFont font = view.font();
        font.setPixelSize(20);
        font.setBold(true);
        view.setFont(font);
        view.setStyleSheet(view_sheet);
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.resize(300, 200);
    }

    QModelIndex add_row(QString const& html)
    {
        model.appendRow(new QStandardItem(html));
        return model.index(model.rowCount() - 1, 0);
    }

    // Counts the pixels of the row's rectangle that are of exactly this colour.
    int pixels_of(QImage const& image, QModelIndex const& index, QRgb colour) const
    {
        QRect const row = view.visualRect(index).translated(view.viewport()->pos());
        int count = 0;
        for (int y = row.top(); y <= row.bottom(); ++y) {
            for (int x = row.left(); x <= row.right(); ++x)
                count += image.pixel(x, y) == colour ? 1 : 0;
        }
        return count;
    }

    QStandardItemModel model;
    QListView view;
    HTMLRenderingDelegate delegate;
};

TEST_F(HTMLList, AChangedTextKeepsItsOldSizeUntilTheCacheOfItsIndexIsInvalidated)
{
    QModelIndex const index = add_row(QStringLiteral("<b>P</b>"));
    QModelIndex const other = add_row(QStringLiteral("<b>Q</b>"));
    QSize const before = view.sizeHintForIndex(index);
    EXPECT_GT(before.width(), 0);

    model.setData(index, QStringLiteral("<b>P = a -> b -> c -> STOP</b>"));
    EXPECT_EQ(view.sizeHintForIndex(index), before);
    delegate.invalidate_cache(other);
    EXPECT_EQ(view.sizeHintForIndex(index), before);
    delegate.invalidate_cache(index);
    EXPECT_GT(view.sizeHintForIndex(index).width(), before.width());
}

TEST_F(HTMLList, IndicesInTheStyleSheetSetArePaintedWithTheDelegatesSheetButMeasuredWithTheViews)
{
    QString const html = QStringLiteral("<span class=\"event\">MMM</span>");
    QModelIndex const chosen = add_row(html);
    QModelIndex const plain = add_row(html);
    delegate.set_stylesheet_indicies({chosen, chosen}, delegate_sheet);
    EXPECT_EQ(delegate.stylesheet_indicies(), QSet<QModelIndex>{chosen});
    EXPECT_EQ(view.sizeHintForIndex(chosen), view.sizeHintForIndex(plain));

    // A selected row keeps its style sheet's colour over the selection background.
    view.selectionModel()->select(chosen, QItemSelectionModel::Select);
    ASSERT_TRUE(show_active(view));
    QImage const shown = view.grab().toImage();
    QRgb const red = qRgb(255, 0, 0);
    QRgb const blue = qRgb(0, 0, 255);
    EXPECT_GT(pixels_of(shown, chosen, red), 0);
    EXPECT_EQ(pixels_of(shown, chosen, blue), 0);
    EXPECT_GT(pixels_of(shown, plain, blue), 0);
    EXPECT_EQ(pixels_of(shown, plain, red), 0);
    QRgb const selection = view.palette().color(QPalette::Active, QPalette::Highlight).rgb();
    EXPECT_GT(pixels_of(shown, chosen, selection), 0);
    EXPECT_EQ(pixels_of(shown, plain, selection), 0);
    save_picture(view, widgets_issue, QStringLiteral("html_delegate"));
}

// An empty text paints what a plain delegate paints for it: the panel, here with the row's background.
TEST_F(HTMLList, AnEmptyTextPaintsOnlyThePanel)
{
    QModelIndex const index = add_row(QString());
    model.setData(index, QBrush(QColor(200, 220, 240)), Qt::BackgroundRole);
    view.show();
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    option.rect = QRect(0, 0, 120, 30);
    auto paint_with = [&](QAbstractItemDelegate& painter_delegate) {
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter_delegate.paint(&painter, option, index);
        return image;
    };
    QStyledItemDelegate plain;
    QImage const html = paint_with(delegate);
    EXPECT_EQ(html, paint_with(plain));
    EXPECT_EQ(html.pixel(60, 15), qRgb(200, 220, 240));
}

} // namespace
} // namespace Corvane::GUI
