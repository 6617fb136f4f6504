#pragma once

// Error items that show a text: the base of the acceptance item and of the item that explains SPEC, and the
// divergence item's "Diverges".

#include <memory>

#include <QColor>
#include <QString>

#include "gui/debug_viewer/error_items/behaviour_error_item.h"

namespace Corvane {
class DivergenceBehaviour;
} // namespace Corvane

namespace Corvane::GUI {

class ExtendedGraphicsTextItem;

// GUI thread only. The text starts about 2.5 from the item's left edge and is centred vertically on the
// row's line of steps.
class TextBehaviourErrorItem : public BehaviourErrorItem {
public:
    // The counterexample item is not used.
    TextBehaviourErrorItem(QColor const& colour, CounterexampleItem& counterexample, QString const& text,
                           QGraphicsItem* parent);

    void setText(QString const& text);
    QString text() const;
    // For tests: the child that draws the text.
    ExtendedGraphicsTextItem* text_item() const { return text_item_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, QStyleOptionGraphicsItem const* option, QWidget* widget) override;
    void setGeometry(QRectF const& rect) override;
    // The text's size in its font, 5 wider.
    QSizeF sizeHint(Qt::SizeHint which, QSizeF const& constraint = QSizeF()) const override;

protected:
    ExtendedGraphicsTextItem* text_item_;
};

// "Diverges", in the error colour.
class DivergenceBehaviourErrorItem : public TextBehaviourErrorItem {
public:
    DivergenceBehaviourErrorItem(DivergenceBehaviour const& behaviour,
                                 std::shared_ptr<ProcessCompiler::Session> const& session,
                                 CounterexampleItem& counterexample, QGraphicsItem* parent);
};

} // namespace Corvane::GUI
