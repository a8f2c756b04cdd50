/*
 * Builds the common rows of the export dialogs on one grid. exportForm() has to come first, since
 * the other functions take its grid and use the grid's parent widget, the frame, as parent for
 * what they create. Callers pass the row numbers and keep them distinct; Qt's parent ownership
 * deletes the widgets with the dialog.
 */
#include "Interface/ImportExport/ExportFormRows.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QGridLayout* exportForm(QDialog* dialog)
{
    auto* frame = new QFrame(dialog);
    auto* grid = new QGridLayout(frame);
    auto* outer = new QVBoxLayout(dialog);
    outer->addWidget(frame);
    // The dialog follows its size hint, so the user cannot resize it and it adapts when the
    // content changes.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    return grid;
}

QComboBox* exportList(QGridLayout* grid, int row, const QString& label, const char* name, int columns)
{
    QWidget* frame = grid->parentWidget();
    auto* list = new QComboBox(frame);
    list->setObjectName(name);
    grid->addWidget(new QLabel(label, frame), row, 0);
    // Column 0 holds the label, so the list starts at column 1 and spans the given number of
    // columns.
    grid->addWidget(list, row, 1, 1, columns);
    return list;
}

QLineEdit* exportComment(QGridLayout* grid, int row, const QString& text, QLabel*& label, int columns)
{
    QWidget* frame = grid->parentWidget();
    label = new QLabel(text, frame);
    auto* comment = new QLineEdit(frame);
    comment->setObjectName("Comment");
    comment->setMaxLength(50);
    comment->setText(QStringLiteral("Created with Ovt Corvane"));
    // The whole text shows from its start, even while the field is disabled.
    comment->setCursorPosition(0);
    // The minimum width is the text's own width plus two wide letters as room for the field's
    // frame and margins.
    comment->setMinimumWidth(comment->fontMetrics().horizontalAdvance(comment->text() + QStringLiteral("MM")));
    label->setEnabled(false);
    comment->setEnabled(false);
    grid->addWidget(label, row, 0);
    grid->addWidget(comment, row, 1, 1, columns);
    return comment;
}

QDialogButtonBox* exportButtons(QGridLayout* grid, int row, int columns, const QString& exportText)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, grid->parentWidget());
    // Only the caption changes; the button keeps its accept role, so the box still emits
    // accepted().
    buttons->button(QDialogButtonBox::Ok)->setText(exportText);
    grid->addWidget(buttons, row, 0, 1, columns);
    return buttons;
}
