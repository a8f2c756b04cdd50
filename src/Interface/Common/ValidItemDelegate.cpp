/*
 * Draws a yes/no cell as one centred icon, with the background painted here too because
 * QAbstractItemDelegate draws nothing itself. The icons and their size are read from the
 * application style once, at construction, so a later style change does not reach them.
 */
#include "Interface/Common/ValidItemDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

ValidItemDelegate::ValidItemDelegate(QObject* parent)
    : QAbstractItemDelegate(parent),
      mIconSize(QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize)),
      mValidIcon(QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton)),
      mInvalidIcon(QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton))
{
}

void ValidItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->fillRect(option.rect, option.palette.brush(QPalette::Current, QPalette::Window));
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.brush(QPalette::Current, QPalette::Highlight));
    const QVariant state = index.data(Qt::CheckStateRole);
    // A cell without check-state data gets just its background, which tells "no state" apart from
    // false.
    if (!state.isValid() || state.isNull())
        return;
    // Check states convert as numbers: 0 (unchecked) is false, while 1 (partially checked) and 2
    // (checked) both show the valid icon.
    const QIcon& icon = state.toBool() ? mValidIcon : mInvalidIcon;
    QRect target(QPoint(0, 0), sizeHint(option, index));
    target.moveCenter(option.rect.center());
    icon.paint(painter, target, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
}

QSize ValidItemDelegate::sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& index) const
{
    const QVariant hint = index.data(Qt::SizeHintRole);
    if (!hint.isValid())
        return QSize(mIconSize, mIconSize);
    if (hint.canConvert<QSize>())
        return hint.value<QSize>();
    // Size-hint data of another type gives an invalid size, not the icon square.
    return QSize();
}
