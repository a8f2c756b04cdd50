/*
 * Asks a yes/no question with a countdown driven by a one-second timer. ask() sets the count and
 * shows the dialog; from then on either a button press, through answer(), or the last tick, in
 * timerTimedOut(), stops the timer, closes the dialog and emits the result.
 */
#include "Interface/Common/TimedConfirmDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TimedConfirmDialog::TimedConfirmDialog(QWidget* parent, int defaultAnswer)
    : QDialog(parent), mDefaultAnswer(defaultAnswer), mTimer(new QTimer(this))
{
    setObjectName("TimedConfirmDialog");
    setModal(true);
    mLabel = new QLabel(this);
    mNoButton = new QPushButton("No", this);
    mNoButton->setObjectName("NoButton");
    mYesButton = new QPushButton("Yes", this);
    mYesButton->setObjectName("YesButton");
    mButtonRow = new QHBoxLayout;
    mButtonRow->addWidget(mNoButton);
    mButtonRow->addWidget(mYesButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mLabel);
    layout->addLayout(mButtonRow);
    // The dialog follows its size hint, so it resizes itself when the text or a counting caption
    // changes width.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (defaultAnswer == DefaultNo)
        mNoButton->setFocus();
    else if (defaultAnswer == DefaultYes)
        mYesButton->setFocus();
    mTimer->setInterval(1000);
    connect(mTimer, &QTimer::timeout, this, &TimedConfirmDialog::timerTimedOut);
    // Connected to pressed, not clicked: the answer is given when the button goes down.
    connect(mYesButton, &QPushButton::pressed, this, &TimedConfirmDialog::yesButtonPressed);
    connect(mNoButton, &QPushButton::pressed, this, &TimedConfirmDialog::noButtonPressed);
}

TimedConfirmDialog::~TimedConfirmDialog()
{
    // The timer and buttons are children, deleted only later by the base destructor; cut off here,
    // they cannot call slots of a half-destroyed dialog.
    disconnect(mTimer, nullptr, this, nullptr);
    disconnect(mYesButton, nullptr, this, nullptr);
    disconnect(mNoButton, nullptr, this, nullptr);
}

void TimedConfirmDialog::setText(const QString& text) { mLabel->setText(text); }

void TimedConfirmDialog::ask()
{
    // The count must be set before refreshCaption() shows it. Asking again during a count starts
    // it afresh, as start() restarts a running timer.
    mRemaining = mTimeout < 1 ? 1 : mTimeout;
    mTimer->start();
    refreshCaption();
    show();
}

void TimedConfirmDialog::refreshCaption()
{
    if (mDefaultAnswer == DefaultNo)
        mNoButton->setText(QString("No (%1)").arg(mRemaining));
    else if (mDefaultAnswer == DefaultYes)
        mYesButton->setText(QString("Yes (%1)").arg(mRemaining));
    update();
}

void TimedConfirmDialog::timerTimedOut()
{
    // A tick that arrives after an answer has stopped the timer is ignored, so no second signal
    // follows.
    if (!mTimer->isActive())
        return;
    // The old value is compared, then lowered. From 3, the ticks show 2, then 1, and the third
    // closes the dialog.
    if (mRemaining-- != 1) {
        refreshCaption();
        return;
    }
    mTimer->stop();
    close();
    if (mDefaultAnswer == DefaultNo)
        emit cancelled();
    else if (mDefaultAnswer == DefaultYes)
        emit confirmed();
}

void TimedConfirmDialog::answer(bool yes)
{
    // The timer stops and the dialog closes before the signal goes out, so a connected slot may
    // call ask() again without its new count being stopped here.
    mTimer->stop();
    close();
    if (yes)
        emit confirmed();
    else
        emit cancelled();
}

void TimedConfirmDialog::noButtonPressed() { answer(false); }

void TimedConfirmDialog::yesButtonPressed() { answer(true); }
