#pragma once

// The text item of every graphics scene of the program (step and edge labels, error texts, machine
// names, node texts, window titles), and a plain simple text item that graphics layouts can place.
//
// The extended item elides long texts to their last characters, can show a separate display text while
// keeping the full text (which "Copy" copies), darkens while the mouse is over it when asked, and is
// centred on its origin. It is both a graphics object and a graphics layout item: placed by hand or by a
// layout.

#include <QBrush>
#include <QFont>
#include <QGraphicsLayoutItem>
#include <QGraphicsObject>
#include <QGraphicsSimpleTextItem>
#include <QPen>
#include <QString>

class QMenu;

namespace Corvane::GUI {

// GUI thread only; owned by its parent item or its scene, not by a layout. No setter repaints or
// announces a geometry change: a changed text, font or limit takes effect at the next boundingRect,
// paint or sizeHint, so callers configure the item before adding it to a scene or lay it out again.
class ExtendedGraphicsTextItem : public QGraphicsObject, public QGraphicsLayoutItem {
    Q_OBJECT
    Q_INTERFACES(QGraphicsLayoutItem)

public:
    explicit ExtendedGraphicsTextItem(QGraphicsItem* parent = nullptr);

    // The text is stored trimmed. A non-empty display text is drawn instead of the (elided) text; a change
    // of the display text alone does not make the item measure again.
    void setText(QString const& text, QString const& display_text = QString());
    // The number of last characters kept by elision; -1 never elides. 10 at first.
    void setMaximumCharacters(int maximum_characters);
    // The pen draws the glyphs, with the brush.
    void setPen(QPen const& pen);
    void setBrush(QBrush const& brush);
    void setFont(QFont const& font);
    // Accepts hover events exactly when on, and then darkens the pen and brush while hovered.
    void setHighlightOnHover(bool highlight);

    QString const& text() const { return text_; }
    QPen const& pen() const { return pen_; }
    QBrush const& brush() const { return brush_; }
    QFont const& font() const { return font_; }

    // The text unchanged when the limit is -1 or the text is no longer than it; else the text with runs of
    // spaces collapsed, cut to its last `maximum_characters` characters behind an ellipsis.
    static QString elided_text(QString const& text, int maximum_characters);

    // Adds "Copy", which puts the full text on the clipboard.
    void add_context_menu_items(QMenu& menu);

    // Takes the shown text and the geometry centred on the origin from the current text and font.
    // Virtual so that a subclass can follow when the item measures.
    virtual void compute_metrics();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;
    // Centres the text horizontally in the rectangle, its vertical centre on the rectangle's top edge.
    void setGeometry(QRectF const& rect) override;
    // The bounding rectangle's size; (1000000, 1000000) as the maximum.
    QSizeF sizeHint(Qt::SizeHint which, QSizeF const& constraint = QSizeF()) const override;

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private Q_SLOTS:
    void copy_text();

private:
    void ensure_metrics() const;

    QString text_;
    QString display_text_;
    QString shown_text_;
    QPen pen_;
    QBrush brush_;
    QFont font_;
    bool dirty_ = true;
    QRectF bounding_rect_;
    QPointF text_origin_;
    bool highlight_on_hover_ = false;
    bool hovered_ = false;
    int maximum_characters_ = 10;
};

// A simple text item for graphics layouts: centred horizontally in its cell and aligned to its top.
// GUI thread only; not owned by its layout.
class GraphicsSimpleTextLayoutItem : public QGraphicsLayoutItem, public QGraphicsSimpleTextItem {
public:
    explicit GraphicsSimpleTextLayoutItem(QString const& text, QGraphicsItem* parent = nullptr);

    void setGeometry(QRectF const& rect) override;
    // The text's bounding size; (1000000, 100000) as the maximum.
    QSizeF sizeHint(Qt::SizeHint which, QSizeF const& constraint = QSizeF()) const override;
};

} // namespace Corvane::GUI
