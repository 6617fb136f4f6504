/*
 * Rectangle items write each press, release and double click that reaches them into a log owned by
 * the test, then set the event's accepted flag from a public switch for that kind of event. Items
 * can share one log, so its order shows which of them was asked first. The switches start off and
 * may be changed between events.
 */
#pragma once

// Graphics items that record the mouse events they receive and accept or ignore them as told.

#include <string>
#include <vector>

#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>

namespace Corvane::GUI::Testing {

struct ReceivedMouseEvent {
    std::string item;
    QEvent::Type type;
    // In the item's own coordinates.
    QPointF position;
};

class RecordingItem : public QGraphicsRectItem {
public:
    RecordingItem(std::string name, QRectF const& rect, std::vector<ReceivedMouseEvent>& log)
        : QGraphicsRectItem(rect), name_(std::move(name)), log_(log)
    {}

    bool accepts_press = false;
    bool accepts_release = false;
    bool accepts_double_click = false;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override { record(event, accepts_press); }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override { record(event, accepts_release); }
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override { record(event, accepts_double_click); }

private:
    void record(QGraphicsSceneMouseEvent* event, bool accept)
    {
        // Refused events are logged too, so a test can tell an item that declined from one never
        // asked.
        log_.push_back({name_, event->type(), event->pos()});
        event->setAccepted(accept);
    }

    std::string name_;
    std::vector<ReceivedMouseEvent>& log_;
};

} // namespace Corvane::GUI::Testing
