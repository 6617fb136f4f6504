#pragma once

// The list of texts of the behaviour information panel and the machine structure window: a list widget
// whose size hints follow its rows (a short list takes little room, a long one asks for all its rows up to
// its maximum size) and whose selected rows the copy shortcut copies.

#include <QListWidget>

namespace Corvane::GUI {

// GUI thread only.
class ExtendedListWidget : public QListWidget {
public:
    explicit ExtendedListWidget(QWidget* parent = nullptr);

    using QListWidget::insertItem;
    // Inserts a text row and asks the enclosing layout for the new size at once; rows added any other way
    // do not update the geometry by themselves.
    void insertItem(int row, QString const& text);
    QSize maximumSizeHint() const;

    // Every row's height, the column's width and 20; the scroll bars' sizes where the maximum size is
    // exceeded.
    QSize sizeHint() const override;
    // At most two rows high.
    QSize minimumSizeHint() const override;

protected:
    // The copy shortcut puts the selected rows' texts on the clipboard, one a line.
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace Corvane::GUI
