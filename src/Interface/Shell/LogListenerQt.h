#pragma once
// The logger's fragments as a Qt signal for the log dock. The logger calls
// write on whichever thread logs, under its lock, so the signal is emitted
// on that thread; receivers take it to their own thread by a queued
// (automatic) connection, which keeps the fragments in order.
#include <atomic>

#include <QObject>
#include <QString>

#include "VeskCore/Logger.h"

class LogListenerQt : public QObject, public VeskCore::LogListener {
    Q_OBJECT
public:
    LogListenerQt();
    ~LogListenerQt() override;

    void write(const char* text) override;
    // The log dock is the user's log: the lines for developers stay in the
    // log file unless they are asked for.
    bool receivesDeveloperLines() const override { return mDeveloperLines; }
    void setDeveloperLines(bool shown) { mDeveloperLines = shown; }
    // Off: nothing is forwarded (the crash path switches it off).
    void setEnabled(bool enabled) { mForwarding = enabled; }
    bool isEnabled() const { return mForwarding; }

public slots:
    void clear();

signals:
    void messageLogged(QString message);
    void cleared();

private:
    std::atomic<bool> mForwarding{true};
    std::atomic<bool> mDeveloperLines{false};
};
