// The eliding label's fade and its stored-only text, and the scrolling label's size hints and plain text.
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "event_loop.h"
#include "gui/widgets/eliding_label.h"
#include "gui/widgets/scrolling_label.h"
#include "pictures.h"
#include "widget_fixtures.h"

namespace Corvane::GUI {
namespace {

using namespace Testing;

// qRgb sets the alpha to 255, and the comparisons below include alpha, so only fully opaque pixels
// can match.
QRgb const text_red = qRgb(255, 0, 0);
QRgb const window_white = qRgb(255, 255, 255);

// Red text on white in a large bold font, so that glyphs have pixels of the pure text colour.
void style_label(ElidingLabel& label)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    palette.setColor(QPalette::Window, Qt::white);
    label.setPalette(palette);
    // Makes the label paint the window colour itself, so that the white into which the text fades
    // is really in the picture.
    label.setAutoFillBackground(true);
    QFont font = label.font();
    // A size in pixels does not depend on the screen's resolution.
    font.setPixelSize(28);
    font.setBold(true);
    label.setFont(font);
}

// Whether some pixel of the columns from `left` up to `right` is of the pure text colour.
bool has_text_colour(QImage const& image, int left, int right)
{
    // The range excludes `right` and must lie within the image. Smoothed glyph edges are mixed
    // colours and do not count.
    for (int x = left; x < right; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) == text_red)
                return true;
        }
    }
    return false;
}

TEST(ElidingLabel, AFittingTextIsDrawnPlainlyAndALongerOneFadesItsRightFifthIntoTheWindowColour)
{
    QWidget window;
    auto* const layout = new QVBoxLayout(&window);
    auto* const fitting = new ElidingLabel(&window);
    auto* const longer = new ElidingLabel(&window);
    for (ElidingLabel* label : {fitting, longer}) {
        style_label(*label);
        layout->addWidget(label);
    }
    fitting->setText(QStringLiteral("MMMM"));
    longer->setText(QString(24, QLatin1Char('M')));
    // Sixteen letters wide: the four of the fitting label need a quarter of it, the 24 of the
    // longer one half as much again.
    int const width = 16 * QFontMetrics(fitting->font()).horizontalAdvance(QStringLiteral("M"));
    fitting->setFixedWidth(width);
    longer->setFixedWidth(width);
    ASSERT_TRUE(show_active(window));

    // A minimum of nothing lets a layout squeeze the label below the width of its text.
    EXPECT_EQ(fitting->minimumSizeHint(), QSize(0, 0));
    QFontMetrics const metrics(fitting->font());
    QRect const bounds = metrics.boundingRect(fitting->text());
    // The hint follows the text alone; the fixed width set above does not enter into it.
    EXPECT_EQ(fitting->sizeHint(), QSize(bounds.width(), bounds.height() + metrics.descent()));

    // The fitting text keeps the text colour up to its last glyph.
    QImage const plain = render_widget(*fitting);
    // Measured on the text, not the label: from 3.2 to 4 letter widths, which is inside the fourth
    // M.
    int const advance = metrics.horizontalAdvance(fitting->text());
    EXPECT_TRUE(has_text_colour(plain, advance * 4 / 5, advance));

    // The longer one is clipped; over its last fifth it fades into the window colour.
    QImage const faded = render_widget(*longer);
    // The fade starts at 12.8 of the 16 letter widths, so there is text on both sides of it.
    int const fade_start = width * 4 / 5;
    // The columns right at the start of the fade are left out of both checks, since rounding may
    // put them on either side.
    EXPECT_TRUE(has_text_colour(faded, fade_start - 12, fade_start - 1));
    EXPECT_FALSE(has_text_colour(faded, fade_start + 2, width));
    // In the last column the fade is complete, so nothing of the text may remain in any row.
    for (int y = 0; y < faded.height(); ++y)
        EXPECT_EQ(faded.pixel(width - 1, y), window_white) << "row " << y;
    // Nine tenths of the width is halfway through the last fifth. Red mixed with white keeps its
    // red at 255 while green rises from 0 towards 255, so a value in between marks a blended
    // pixel. One such row is enough, as other rows may hold no text.
    bool blended = false;
    for (int y = 0; y < faded.height(); ++y) {
        QRgb const p = faded.pixel(width * 9 / 10, y);
        blended = blended || (qRed(p) == 255 && qGreen(p) > 0 && qGreen(p) < 255);
    }
    EXPECT_TRUE(blended) << "no text half faded at nine tenths";
    save_picture(window, widgets_issue, QStringLiteral("eliding_labels"));
}

TEST(ElidingLabel, SettingTheTextWithoutARepaintKeepsShowingTheOldText)
{
    QWidget window;
    window.resize(200, 40);
    auto* const label = new ElidingLabel(&window);
    label->setGeometry(0, 0, 200, 40);
    label->setText(QStringLiteral("Checked 100 states"));
    ASSERT_TRUE(show_active(window));
    QImage const old_text = shown_image(window);

    label->setText(QStringLiteral("Finished: Passed"));
    // A repaint requested by setText would be delivered here, so the unchanged picture shows that
    // none was requested.
    QApplication::processEvents();
    EXPECT_EQ(shown_image(window), old_text);
    // The new text was stored all the same: an explicit update brings it up.
    label->update();
    EXPECT_TRUE(handle_events_until([&] { return shown_image(window) != old_text; }, 5000));
}

// Joins the lines without a final line feed, so 12 lines hold 11 of them; a count of 0 gives an
// empty text.
QString lines(int count)
{
    QStringList text;
    for (int i = 0; i < count; ++i)
        text.append(QStringLiteral("line %1 of a long text that a small window shows in part").arg(i));
    return text.join(QLatin1Char('\n'));
}

TEST(ScrollingLabel, ALongTextUnderASmallMaximumHeightAsksForTheVerticalScrollBarAndAtMostThreeLines)
{
    ScrollingLabel unlimited;
    unlimited.setText(lines(12));
    ScrollingLabel limited;
    limited.setText(lines(12));
    // Twelve lines need more than this, so the text cannot be shown whole.
    limited.setMaximumHeight(60);

    QFontMetrics const metrics(limited.font());
    EXPECT_GE(unlimited.sizeHint().height(), 12 * metrics.lineSpacing());
    // A lower bound only: the text measured is just the beginning of one line.
    EXPECT_GE(unlimited.sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("line 10 of a long text")));
    // QSize subtracts each dimension by itself, so the limited label asks for both the width and
    // the height of the scroll bar's hint on top of the full text, and its hint is not cut to the
    // maximum height.
    EXPECT_EQ(limited.sizeHint() - unlimited.sizeHint(), limited.verticalScrollBar()->sizeHint());
    EXPECT_EQ(limited.minimumSizeHint().width(), 10);
    EXPECT_LE(limited.minimumSizeHint().height(), 3 * metrics.lineSpacing());

    // A one-line text is its own minimum height.
    ScrollingLabel short_text;
    short_text.setText(QStringLiteral("P"));
    // One line is below the cap of three, so the minimum is the full height and nothing needs
    // scrolling.
    EXPECT_EQ(short_text.minimumSizeHint().height(), short_text.sizeHint().height());
    EXPECT_EQ(short_text.text(), QStringLiteral("P"));
}

TEST(ScrollingLabel, TextThatLooksLikeMarkupIsShownAsWritten)
{
    QString const text = QStringLiteral("c.<a> <b>x</b>");
    ScrollingLabel label;
    label.resize(240, 40);
    label.setText(text);
    QLabel const* const inner = label.findChild<QLabel*>();
    // Stops the test before the pointer is used if the label has no inner QLabel.
    ASSERT_NE(inner, nullptr);
    // By default a QLabel guesses the format from the text and would take the tags here for rich
    // text and hide them.
    EXPECT_EQ(inner->textFormat(), Qt::PlainText);
    EXPECT_EQ(inner->text(), text);
    EXPECT_EQ(label.text(), text);
    ASSERT_TRUE(show_active(label));
    save_picture(label, widgets_issue, QStringLiteral("scrolling_label_plain_text"));
}

} // namespace
} // namespace Corvane::GUI
