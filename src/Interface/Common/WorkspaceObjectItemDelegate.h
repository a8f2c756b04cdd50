#pragma once
// An item delegate whose editor is a combo box of workspace elements: the
// choices come from the index's WorkspaceObjectListRole (a
// WorkspaceObjectList), the chosen element goes back as the QVariant of its
// handle under Qt::UserRole.
#include <QStyledItemDelegate>

class WorkspaceObjectItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum { WorkspaceObjectListRole = Qt::UserRole + 1 };

    explicit WorkspaceObjectItemDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};
