#pragma once
// A vertically scrolling stack of collapsible sections: each a flat
// checkable header button above its content, framed, stacked from the top
// in the order added. Sections start expanded.
#include <QIcon>
#include <QMap>
#include <QScrollArea>

class ExpandWidgetItem;
class QVBoxLayout;

class ExpandWidget : public QScrollArea {
    Q_OBJECT
public:
    explicit ExpandWidget(QWidget* parent = nullptr);

    // Appends a section; its id is the number of sections before it.
    int addItem(QWidget* widget, const QString& title, const QIcon& icon = QIcon());
    void insertItem(int id, QWidget* widget, const QString& title, const QIcon& icon = QIcon());
    ExpandWidgetItem* item(int id) const { return mItems.value(id, nullptr); }
    int count() const { return mItems.size(); }

public slots:
    // Ignored for an id without section.
    void setItemExpanded(int id, bool expanded);

private:
    QMap<int, ExpandWidgetItem*> mItems;
    QWidget* mContent = nullptr;
    QVBoxLayout* mContentLayout = nullptr;
};
