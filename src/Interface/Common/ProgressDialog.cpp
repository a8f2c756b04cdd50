/*
 * Shows the progress of long tasks in an application-modal window and passes the user's pause,
 * resume and abort on to the forwarder. Each progress call copies its text and goes through post
 * to a do... method, which alone touches the widgets on the GUI thread. A task runs from start
 * through tick resets and updates to finish. The atomic abort flag is set on the GUI thread and
 * read by the calling threads: once it is set, new progress calls are dropped until finish clears
 * it.
 */
#include "Interface/Common/ProgressDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTime>
#include <QVBoxLayout>

#include "InterfaceCore/ProgressBarQt.h"
#include "Interface/Common/TaskbarProgress.h"
#include "Interface/Common/TimedConfirmDialog.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Assert.h"

namespace {
QString textOf(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// One shared stand-by object, so that callers of taskbar() need no null check.
TaskbarProgress& nullTaskbar()
{
    static TaskbarProgress taskbar;
    return taskbar;
}
} // namespace

ProgressDialog::ProgressDialog(ProgressBarQt& forwarder) : QDialog(nullptr, Qt::Tool), mForwarder(forwarder)
{
    setObjectName("ProgressDialog");
    mTaskBar = new QProgressBar(this);
    mTaskBar->setObjectName("taskBar");
    mTaskBar->setTextVisible(false);
    mGlobalBar = new QProgressBar(this);
    mGlobalBar->setObjectName("globalBar");
    mGlobalBar->setTextVisible(false);
    mTaskLabel = new QLabel(tr("Task Progress"), this);
    mTaskLabel->setObjectName("taskLabel");
    mGlobalLabel = new QLabel(tr("Global Progress"), this);
    mGlobalLabel->setObjectName("globalLabel");
    mCancelButton = new QPushButton(tr("Cancel"), this);
    mCancelButton->setObjectName("cancelButton");
    mPauseButton = new QPushButton(tr("Pause"), this);
    mPauseButton->setObjectName("pauseButton");
    mShowLogButton = new QPushButton(tr("Show Log"), this);
    mShowLogButton->setObjectName("showLogButton");
    mMinimizeButton = new QPushButton(tr("Minimize"), this);
    mMinimizeButton->setObjectName("minimizeButton");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mTaskBar, 1);
    layout->addWidget(mTaskLabel, 1, Qt::AlignCenter);
    layout->addWidget(mGlobalBar, 1);
    layout->addWidget(mGlobalLabel, 1, Qt::AlignCenter);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mMinimizeButton, 0);
    buttons->addWidget(mShowLogButton, 0);
    buttons->addWidget(mPauseButton, 0);
    buttons->addWidget(mCancelButton, 0);
    layout->addLayout(buttons, 132);
    setFixedSize(500, 220);

    // The buttons act on pressed, so already when the mouse goes down and not on its release.
    connect(mCancelButton, &QPushButton::pressed, this, &ProgressDialog::cancelPressed);
    connect(mPauseButton, &QPushButton::pressed, this, &ProgressDialog::pauseButtonPressed);
    connect(mShowLogButton, &QPushButton::pressed, this, &ProgressDialog::showLogButtonPressed);
    connect(mMinimizeButton, &QPushButton::pressed, this, &ProgressDialog::minimizeButtonPressed);

    mConfirmation = new TimedConfirmDialog(this, TimedConfirmDialog::DefaultNo);
    mConfirmation->setTimeout(5);
    mConfirmation->setText(tr("Do you really want to abort the process?"));
    connect(mConfirmation, &TimedConfirmDialog::confirmed, this, &ProgressDialog::abort);
    // An abort asked for and not confirmed (No, or no answer in time) is
    // said, not dropped in silence.
    connect(mConfirmation, &TimedConfirmDialog::cancelled, this,
            [] { VeskCore::logLine("The abort was not confirmed: the process goes on."); });

    setClock({});
    // Registered last, when the widgets, the confirmation and the clock that progress calls use
    // all exist.
    mForwarder.setDisplay(this);
}

ProgressDialog::~ProgressDialog()
{
    // The forwarder lives longer than the dialog and must not keep a pointer to it.
    mForwarder.setDisplay(nullptr);
    mAborted = false;
}

void ProgressDialog::setClock(std::function<qint64()> clock)
{
    if (clock) {
        mClock = std::move(clock);
        return;
    }
    // The lambda shares ownership of the timer, which therefore lives as long as any copy of the
    // clock.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    mClock = [timer] { return timer->elapsed(); };
}

void ProgressDialog::setTaskbarProgress(TaskbarProgress* taskbar) { mTaskbar = taskbar; }

TaskbarProgress& ProgressDialog::taskbar() const { return mTaskbar ? *mTaskbar : nullTaskbar(); }

// ---- The interface: any thread, queued to the GUI thread ----

void ProgressDialog::post(std::function<void()> call)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
        return;
    }
    // On the GUI thread the call takes effect before it returns (a finish
    // has closed the window before the caller opens a box), after the
    // calls queued before it.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    call();
}

void ProgressDialog::start(const char* windowTitle, bool showGlobalProgress, bool showCancelButton)
{
    if (mAborted)
        return;
    // Copied into a QString now, because the caller's buffer may be gone by the time a queued call
    // runs. The other progress calls do the same.
    QString title = textOf(windowTitle);
    post([this, title, showGlobalProgress, showCancelButton] { doStart(title, showGlobalProgress, showCancelButton); });
}

void ProgressDialog::finish()
{
    // Finish is the one progress call that an abort does not block. It clears the flag at once on
    // the calling thread, so a start that follows it is accepted even while doFinish is still
    // queued.
    mAborted = false;
    post([this] { doFinish(); });
}

void ProgressDialog::resetTicks(unsigned int ticks, const char* loadingText)
{
    if (mAborted)
        return;
    QString text = textOf(loadingText);
    post([this, ticks, text] { doResetTicks(ticks, text); });
}

void ProgressDialog::resetGlobalTicks(unsigned int globalTicks, const char* loadingText)
{
    if (mAborted)
        return;
    QString text = textOf(loadingText);
    post([this, globalTicks, text] { doResetGlobalTicks(globalTicks, text); });
}

void ProgressDialog::update(const char* loadingName)
{
    if (mAborted)
        return;
    QString text = textOf(loadingName);
    post([this, text] { doUpdate(text); });
}

void ProgressDialog::updateGlobal(const char* loadingName)
{
    if (mAborted)
        return;
    QString text = textOf(loadingName);
    post([this, text] { doUpdateGlobal(text); });
}

// ---- GUI thread ----

void ProgressDialog::doStart(const QString& windowTitle, bool showGlobalProgress, bool showCancelButton)
{
    if (mMainWindow)
        mMainWindow->setAcceptDrops(false);
    mProcessing = true;
    mCancelButton->setEnabled(true);
    mPauseButton->setEnabled(true);
    mShowGlobalProgress = showGlobalProgress;
    setWindowTitle(QCoreApplication::applicationName() + tr(" Task: ") + windowTitle);
    mTaskTitle = windowTitle;
    mCancelButton->setVisible(showCancelButton);
    mPauseButton->setVisible(showCancelButton);
    mShowLogButton->setVisible(true);
    mMinimizeButton->setVisible(true);
    mGlobalBar->setVisible(showGlobalProgress);
    mGlobalLabel->setVisible(showGlobalProgress);
    // A range of 0 to 0 makes the bar a busy indicator until resetTicks gives the number of steps.
    mTaskBar->setRange(0, 0);
    // From here on the other methods may touch the taskbar progress; before the first start they
    // leave it alone.
    mTaskbarStarted = true;
    taskbar().setVisible(true);
    taskbar().setPaused(false);
    taskbar().setRange(0, 0);
    mStepDurations.clear();
    mStepStart = mClock();
    mStepStartValid = true;
    setWindowModality(Qt::ApplicationModal);
    if (mMainWindow) {
        QPoint c = mMainWindow->geometry().center();
        move(c.x() - qRound(width() / 2.0), c.y() - qRound(height() / 2.0));
    }
    adjustSize();
    show();
    // Without the global bar and its label the window needs less height.
    setFixedHeight(showGlobalProgress ? 220 : 150);
}

void ProgressDialog::doFinish()
{
    if (mMainWindow)
        mMainWindow->setAcceptDrops(true);
    // Must be cleared before close(), since closeEvent refuses to close the window while a task is
    // processing.
    mProcessing = false;
    if (mTaskbarStarted)
        taskbar().setVisible(false);
    close();
    // The flags are passed along because setParent without them would reset the window type.
    setParent(nullptr, windowFlags());
    // An abort question still open has lost its task.
    mConfirmation->close();
}

void ProgressDialog::doResetTicks(unsigned int ticks, const QString& text)
{
    mRemainingSteps = static_cast<int>(ticks);
    mTaskLabel->setText(text);
    mTaskBar->setRange(0, static_cast<int>(ticks));
    mTaskBar->setValue(0);
    // The taskbar has room for one progress only: the global one when it is shown, else that of
    // the current task.
    if (!mShowGlobalProgress && mTaskbarStarted) {
        taskbar().setRange(0, static_cast<int>(ticks));
        taskbar().setValue(0);
    }
    // Step times of the previous stage would distort the estimate for this one.
    mStepDurations.clear();
    mStepStart = mClock();
    mStepStartValid = true;
}

void ProgressDialog::doResetGlobalTicks(unsigned int ticks, const QString& text)
{
    VESK_ASSERT(mShowGlobalProgress, "Progress error.");
    if (!mShowGlobalProgress)
        return;
    mGlobalBar->setRange(0, static_cast<int>(ticks));
    mGlobalBar->setValue(0);
    mGlobalLabel->setText(text);
    if (mTaskbarStarted) {
        taskbar().setRange(0, static_cast<int>(ticks));
        taskbar().setValue(0);
    }
}

void ProgressDialog::doUpdate(const QString& text)
{
    mTaskLabel->setText(text);
    mTaskBar->setValue(mTaskBar->value() + 1);
    if (!mShowGlobalProgress && mTaskbarStarted)
        taskbar().setValue(mTaskBar->value());
    --mRemainingSteps;
    qint64 now = mClock();
    // Appended before the division below, so the list is never empty there.
    mStepDurations.append(mStepStartValid ? now - mStepStart : 0);
    mStepStart = now;
    mStepStartValid = true;
    qint64 sum = 0;
    for (qint64 d : mStepDurations)
        sum += d;
    // Mean step time times the steps left. With 4 ticks and two steps done in 2000 and 4000 ms,
    // the mean is 3000 and 2 steps remain, so the estimate is 6000 ms and the label ends in " ETA:
    // 00:00:06". With more updates than ticks the count turns negative, and etaText returns
    // nothing.
    qint64 estimate = (sum / mStepDurations.size()) * mRemainingSteps;
    QString eta = etaText(estimate);
    if (!eta.isEmpty())
        mTaskLabel->setText(mTaskLabel->text() + eta);
    // Paints at once instead of waiting for the event loop, which does not turn while the work
    // itself runs on the GUI thread.
    mTaskLabel->repaint();
    emit stepShown(mTaskLabel->text());
}

void ProgressDialog::doUpdateGlobal(const QString& text)
{
    VESK_ASSERT(mShowGlobalProgress, "Progress error.");
    if (!mShowGlobalProgress)
        return;
    mGlobalLabel->setText(text);
    mGlobalBar->setValue(mGlobalBar->value() + 1);
    if (mTaskbarStarted)
        taskbar().setValue(mGlobalBar->value());
}

// An estimate of 3725000 ms gives 1 hour, 62 % 60 = 2 minutes and 3725 % 60 = 5 seconds, so " ETA:
// 01:02:05".
QString ProgressDialog::etaText(qint64 estimate)
{
    if (estimate <= 1000)
        return {};
    int hours = static_cast<int>(estimate / 3600000);
    int minutes = static_cast<int>((estimate / 60000) % 60);
    int seconds = static_cast<int>((estimate / 1000) % 60);
    return QStringLiteral(" ETA: ") + QTime(hours, minutes, seconds).toString("hh:mm:ss");
}

QString ProgressDialog::taskText() const { return mTaskLabel->text(); }

QString ProgressDialog::globalText() const { return mGlobalLabel->text(); }

void ProgressDialog::cancelPressed()
{
    // The question says which task it would abort.
    mConfirmation->setWindowTitle(mTaskTitle.isEmpty() ? tr("Abort") : tr("Abort %1").arg(mTaskTitle));
    mConfirmation->ask();
}

void ProgressDialog::abort()
{
    // Has to come before the flag is set, because start returns early once it is. On the GUI
    // thread it takes effect before returning, so it hides Cancel and Pause and the label text set
    // next is not overwritten.
    start("Aborting...", false, false);
    mTaskLabel->setText("Aborting...");
    // Later updates of the task are now dropped, and the window keeps saying "Aborting..." until
    // finish.
    mAborted = true;
    mForwarder.pressAbort();
}

void ProgressDialog::pauseButtonPressed()
{
    if (mPaused) {
        if (mTaskbarStarted)
            taskbar().setPaused(false);
        // The button names what the next press will do, not the current state.
        mPauseButton->setText(tr("Pause"));
        mForwarder.pressResume();
    } else {
        if (mTaskbarStarted)
            taskbar().setPaused(true);
        mPauseButton->setText(tr("Resume"));
        mForwarder.pressPause();
    }
    mPaused = !mPaused;
}

void ProgressDialog::showLogButtonPressed()
{
    if (mShowLog)
        mShowLog();
}

void ProgressDialog::minimizeButtonPressed()
{
    if (mMainWindow)
        mMainWindow->showMinimized();
}

void ProgressDialog::closeEvent(QCloseEvent* event)
{
    if (mProcessing) {
        // Closing the window during a task counts as pressing Cancel, and the window stays open
        // either way. When start was told to hide Cancel, as abort does, no question is asked.
        if (!mCancelButton->isHidden())
            cancelPressed();
        event->ignore();
        return;
    }
    event->accept();
}

void ProgressDialog::keyPressEvent(QKeyEvent* event)
{
    // Accepting Escape here without calling QDialog keeps it from rejecting the dialog. Other keys
    // are ignored and so also miss QDialog's own handling, such as Enter pressing a default
    // button.
    if (event->key() == Qt::Key_Escape)
        event->accept();
    else
        event->ignore();
}
