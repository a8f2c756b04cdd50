#include "Interface/Common/TupleDisplayWidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

TupleDisplayWidget::TupleDisplayWidget(QWidget* parent) : QWidget(parent) { setContentsMargins(0, 0, 0, 0); }

void TupleDisplayWidget::setTuple(const QStringList& captions, const QStringList& values)
{
    if (captions.size() != values.size())
        return;
    // The old fields go with their layout (a widget takes a new layout only
    // once the old one is gone).
    if (QLayout* old = layout()) {
        while (QLayoutItem* item = old->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        delete old;
    }
    auto* grid = new QGridLayout;
    grid->setSpacing(0);
    grid->setContentsMargins(0, 5, 0, 5);
    for (int i = 0; i < values.size(); ++i) {
        auto* field = new QLineEdit(values[i]);
        field->setAlignment(Qt::AlignCenter);
        field->setContentsMargins(0, 0, 0, 0);
        field->setReadOnly(true);
        // Wide enough for the whole value, shown from its start: a field
        // scrolled to its end cut the sign off a negative number.
        const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
        field->setMinimumWidth(field->fontMetrics().horizontalAdvance(values[i]) + 2 * frame + 8);
        field->setCursorPosition(0);
        auto* caption = new QLabel(captions[i]);
        caption->setContentsMargins(0, 0, 0, 0);
        QFont font = caption->font();
        font.setWeight(QFont::Bold);
        caption->setFont(font);
        grid->addWidget(caption, 0, i, Qt::AlignCenter);
        grid->addWidget(field, 1, i, Qt::AlignCenter);
    }
    setLayout(grid);
}
