#pragma once
// The rows of an UndoStack for a history view: row 0 is the state before
// the first command (the empty label), row i the state after command i.
// The current row is the stack's index; the clean row carries the clean
// decoration. Follows the stack through its observer.
#include <QAbstractListModel>
#include <QVariant>

class UndoStack;

class UndoHistoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit UndoHistoryModel(UndoStack* stack, QObject* parent = nullptr);
    ~UndoHistoryModel() override;

    void setEmptyLabel(const QString& label);
    QString emptyLabel() const { return mEmptyLabel; }
    // Shown beside the clean row (an icon, for a view).
    void setCleanDecoration(const QVariant& decoration);

    int currentRow() const;
    // Moves the stack to the state of the row.
    void setCurrentRow(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    void currentRowChanged(int row);

private:
    void stackChanged();

    UndoStack* mStack;
    int mObserver = -1;
    QString mEmptyLabel;
    QVariant mCleanDecoration;
};
