#pragma once
// Paints a boolean cell (its check-state data) as the style's apply icon
// for true and cancel icon for false, over the window or highlight colour.
#include <QAbstractItemDelegate>
#include <QIcon>

class ValidItemDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    explicit ValidItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The index's size-hint data, else a square of the small icon size.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int mIconSize;
    QIcon mValidIcon;
    QIcon mInvalidIcon;
};
