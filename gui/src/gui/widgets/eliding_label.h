#pragma once

// A one-line text that fades out at its right edge when it does not fit: the status lines of the main
// window's rows. Not a QLabel: a layout may shrink it to nothing.

#include <QString>
#include <QWidget>

namespace Corvane::GUI {

// GUI thread only. setText only stores the text: the caller repaints the label afterwards.
class ElidingLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    explicit ElidingLabel(QWidget* parent = nullptr);

    QString text() const { return text_; }
    // Neither repaints nor updates the geometry.
    void setText(QString const& text);

    // The text's bounding box, with the font's descent below.
    QSize sizeHint() const override;
    // (0, 0).
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace Corvane::GUI
