#pragma once

// The parts that the forms of the assertion and print-statement rows share: the row on its grid, the
// status light in the first cell, the bold title, the italic status line and the full-width buttons.

#include <QFont>
#include <QGridLayout>
#include <QPushButton>
#include <QSizePolicy>
#include <QWidget>

#include "gui/widgets/circular_progress_indicator.h"
#include "gui/widgets/eliding_label.h"

namespace Corvane::GUI::RowForm {

inline void set_policy(QWidget* widget, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    QSizePolicy policy(horizontal, vertical);
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    widget->setSizePolicy(policy);
}

// Names the row (unless named), sizes it 223 × 109 with the policy Ignored/Maximum and gives it its grid
// without spacing or margins.
inline QGridLayout* row_grid(QWidget* row, char const* name)
{
    if (row->objectName().isEmpty())
        row->setObjectName(QString::fromUtf8(name));
    row->resize(223, 109);
    set_policy(row, QSizePolicy::Ignored, QSizePolicy::Maximum);
    row->setStyleSheet(QString());
    auto* const grid = new QGridLayout(row);
    grid->setSpacing(0);
    grid->setObjectName(QString::fromUtf8("gridLayout"));
    grid->setContentsMargins(0, 0, 0, 0);
    return grid;
}

// The 15 × 15 status light "progressPulser" at (0, 0).
inline CircularProgressIndicator* status_light(QWidget* row, QGridLayout* grid)
{
    auto* const light = new CircularProgressIndicator(row);
    light->setObjectName(QString::fromUtf8("progressPulser"));
    set_policy(light, QSizePolicy::Fixed, QSizePolicy::Fixed);
    light->setMinimumSize(QSize(15, 15));
    light->setMaximumSize(QSize(15, 15));
    grid->addWidget(light, 0, 0, 1, 1);
    return light;
}

// An eliding label, Expanding/Fixed, in bold at (0, 1) or, as a status line, 11 point italic over
// two columns of the grid row.
inline ElidingLabel* label(QWidget* row, QGridLayout* grid, char const* name, bool status_line, int grid_row)
{
    auto* const label = new ElidingLabel(row);
    label->setObjectName(QString::fromUtf8(name));
    set_policy(label, QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont font;
    if (status_line) {
        font.setPointSize(11);
        font.setItalic(true);
        grid->addWidget(label, grid_row, 1, 1, 2);
    } else {
        font.setBold(true);
        font.setWeight(75);
        grid->addWidget(label, grid_row, 1, 1, 1);
    }
    label->setFont(font);
    return label;
}

// A push button over columns 1 and 2 of the grid row.
inline QPushButton* button(QWidget* row, QGridLayout* grid, char const* name, int grid_row)
{
    auto* const button = new QPushButton(row);
    button->setObjectName(QString::fromUtf8(name));
    grid->addWidget(button, grid_row, 1, 1, 2);
    return button;
}

} // namespace Corvane::GUI::RowForm
