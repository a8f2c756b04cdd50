#pragma once
// Turns the drag-and-drop events of one object into signals, for windows
// that take drops without overriding their handlers: the watched object
// never sees its drag-enter, drag-leave and drop events; the receivers
// accept or refuse them. The watched object must accept drops.
#include <QObject>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDropEvent;

class DragAndDropWatcher : public QObject {
    Q_OBJECT
public:
    // Installs itself as the event filter of watched (not owned).
    DragAndDropWatcher(QObject* watched, QObject* parent = nullptr);

    bool eventFilter(QObject* object, QEvent* event) override;

signals:
    void dragEntered(QDragEnterEvent* event);
    void dragLeft(QDragLeaveEvent* event);
    void dropped(QDropEvent* event);

private:
    QObject* mWatched;
};
