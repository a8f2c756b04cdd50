#pragma once
// The expose events of an X window that Qt does not own (OGRE's render
// window, a child of the 3-D view's native window, which covers it whole,
// so Qt hears of no expose): a connection of its own to the X server
// selects them, and each expose or map calls back once its burst is read.
// Without a compositor an uncovered or restored window shows nothing until
// it is drawn again. Errors (the window gone) are read and dropped.
#include <functional>

#include <QObject>

class QSocketNotifier;
struct xcb_connection_t;

class ExposeWatch : public QObject {
public:
    ExposeWatch(unsigned long window, std::function<void()> exposed, QObject* parent = nullptr);
    ~ExposeWatch() override;

    // Whether the connection is open and the events selected.
    bool isWatching() const { return mNotifier != nullptr; }

private:
    void readEvents();

    xcb_connection_t* mConnection = nullptr;
    QSocketNotifier* mNotifier = nullptr;
    std::function<void()> mExposed;
};
