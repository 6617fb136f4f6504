#pragma once

// A word-wrapped text in a frameless vertical scroll area whose size hints follow the text: the
// information panels, the print statement widget and the information windows. The text is shown as
// plain text, so script text that looks like markup (an event c.<a>) shows as written.

#include <QScrollArea>
#include <QString>

class QLabel;

namespace Corvane::GUI {

// GUI thread only. The font, margin, palette and text interaction flags set here are the inner label's;
// the scroll area keeps its own font and palette.
class ScrollingLabel : public QScrollArea {
    Q_OBJECT

public:
    explicit ScrollingLabel(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(QString const& text);
    void setFont(QFont const& font);
    void setMargin(int margin);
    void setPalette(QPalette const& palette);
    void setTextInteractionFlags(Qt::TextInteractionFlags flags);

    // The unwrapped size of the text, with room for the scroll bars where it exceeds the maximum size.
    QSize sizeHint() const override;
    // Width 10; at most three lines high.
    QSize minimumSizeHint() const override;

private:
    QString text_;
    QLabel* label_;
};

} // namespace Corvane::GUI
