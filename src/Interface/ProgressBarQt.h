#pragma once
// The application's progress display as the engine drivers see it: the
// progress interface, callable from any thread and forwarded to a display
// (none by default), and the abort, pause and resume signals of its buttons.
// An abort emits resumed() first, so that a paused engine leaves its wait.
#include <atomic>

#include <QObject>

#include "VeskCore/ProgressBar.h"

class ApplicationContext;

class ProgressBarQt : public QObject, public VeskCore::ProgressBar {
    Q_OBJECT
public:
    explicit ProgressBarQt(QObject* parent = nullptr);
    ~ProgressBarQt() override;

    // Where the progress calls go; not owned; null shows nothing.
    void setDisplay(VeskCore::ProgressBar* display) { mDisplay = display; }

    void start(const char* title, bool withGlobal, bool showButtons) override;
    void finish() override;
    void resetTicks(unsigned int ticks, const char* text) override;
    void resetGlobalTicks(unsigned int ticks, const char* text) override;
    void update(const char* text) override;
    void updateGlobal(const char* text) override;

    // The buttons: emit the signals on the calling thread.
    void pressAbort();
    void pressPause();
    void pressResume();

    // The context's progress display when it is one of these (the buttons'
    // signals), else null; null for no context.
    static ProgressBarQt* of(const ApplicationContext* context);

signals:
    void aborted();
    void paused();
    void resumed();

private:
    std::atomic<VeskCore::ProgressBar*> mDisplay{nullptr};
};
