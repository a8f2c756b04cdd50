#pragma once
// The application's progress window: the display of the progress forwarder
// (ProgressBarQt). Every progress call runs on the GUI thread in call
// order: queued from other threads, at once from the GUI thread itself
// (after the calls queued before it). It shows the steps of the current
// stage with an estimate of the time left, optionally the stages of the whole
// job, and Minimize, Show Log, Pause/Resume and Cancel; Cancel asks first.
// Pause, resume and abort reach the engines through the forwarder's signals.
// The abort question answers No by itself after 5 seconds.
#include <atomic>
#include <functional>

#include <QDialog>
#include <QList>
#include <QString>

#include "VeskCore/ProgressBar.h"

class QLabel;
class QProgressBar;
class QPushButton;
class ProgressBarQt;
class TaskbarProgress;
class TimedConfirmDialog;

class ProgressDialog : public QDialog, public VeskCore::ProgressBar {
    Q_OBJECT
public:
    // Registers itself as the forwarder's display; the forwarder must
    // outlive the dialog.
    explicit ProgressDialog(ProgressBarQt& forwarder);
    ~ProgressDialog() override;

    // The window the dialog centres on, minimises and stops taking drops
    // while it works; may be null.
    void setMainWindow(QWidget* window) { mMainWindow = window; }
    // Shows and raises the log dock (the Show Log button).
    void setShowLog(std::function<void()> showLog) { mShowLog = std::move(showLog); }
    // Milliseconds of a steady clock; tests give their own.
    void setClock(std::function<qint64()> clock);
    // Not owned; null restores the one that does nothing.
    void setTaskbarProgress(TaskbarProgress* taskbar);

    void start(const char* windowTitle, bool showGlobalProgress, bool showCancelButton) override;
    void finish() override;
    void resetTicks(unsigned int ticks, const char* loadingText) override;
    void resetGlobalTicks(unsigned int globalTicks, const char* loadingText) override;
    void update(const char* loadingName) override;
    void updateGlobal(const char* loadingName) override;

    bool isProcessing() const { return mProcessing; }
    bool isAborted() const { return mAborted; }
    bool isPaused() const { return mPaused; }
    QString taskText() const;
    QString globalText() const;
    TimedConfirmDialog* abortConfirmation() const { return mConfirmation; }

    // The time-left text of an estimate in milliseconds: empty at 1000 or
    // less, else " ETA: " and the time of day it makes (empty from 24 h on).
    static QString etaText(qint64 estimateMs);

public slots:
    // The Cancel button: asks; Yes aborts.
    void cancelPressed();
    void pauseButtonPressed();
    void showLogButtonPressed();
    void minimizeButtonPressed();
    void abort();

signals:
    // A step's text as the window shows it (with the time left).
    void stepShown(QString text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Runs the call on the GUI thread in call order: at once from the GUI
    // thread, queued from any other.
    void post(std::function<void()> call);
    void doStart(const QString& windowTitle, bool showGlobalProgress, bool showCancelButton);
    void doFinish();
    void doResetTicks(unsigned int ticks, const QString& text);
    void doResetGlobalTicks(unsigned int ticks, const QString& text);
    void doUpdate(const QString& text);
    void doUpdateGlobal(const QString& text);
    TaskbarProgress& taskbar() const;

    ProgressBarQt& mForwarder;
    TimedConfirmDialog* mConfirmation;
    QProgressBar* mTaskBar;
    QProgressBar* mGlobalBar;
    QLabel* mTaskLabel;
    QLabel* mGlobalLabel;
    QPushButton* mCancelButton;
    QPushButton* mPauseButton;
    QPushButton* mShowLogButton;
    QPushButton* mMinimizeButton;
    int mRemainingSteps = 0;
    bool mShowGlobalProgress = false;
    QString mTaskTitle; // what runs, for the abort question's title
    std::atomic<bool> mAborted{false};
    bool mPaused = false;
    bool mProcessing = false;
    bool mStepStartValid = false;
    qint64 mStepStart = 0;
    QList<qint64> mStepDurations;
    bool mTaskbarStarted = false;
    TaskbarProgress* mTaskbar = nullptr;
    QWidget* mMainWindow = nullptr;
    std::function<void()> mShowLog;
    std::function<qint64()> mClock;
};
