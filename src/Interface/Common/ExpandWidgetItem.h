#pragma once
// One section of an ExpandWidget: a flat checkable header button (checked:
// expanded) above the content widget, which the header shows and hides.
#include <QIcon>
#include <QWidget>

class ExpandWidget;
class QPushButton;

class ExpandWidgetItem : public QWidget {
    Q_OBJECT
public:
    ExpandWidgetItem(QWidget* widget, const QString& title, const QIcon& icon, ExpandWidget* parent);

    QPushButton* headerButton() const { return mHeaderButton; }
    QWidget* widget() const { return mWidget; }
    bool isExpanded() const;

public slots:
    void setExpanded(bool value);

private slots:
    void onHeaderButtonToggled(bool checked);

private:
    QPushButton* mHeaderButton = nullptr;
    QWidget* mWidget = nullptr;
};
