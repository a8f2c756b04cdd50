#pragma once
// A yes/no question that answers itself: the default button counts the
// seconds down in its caption, and when the count runs out the dialog
// closes as if it had been pressed. ask() returns at once; the answer comes
// as confirmed() or cancelled(), exactly once per ask().
#include <QDialog>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;

class TimedConfirmDialog : public QDialog {
    Q_OBJECT
public:
    enum DefaultAnswer { DefaultYes = 0, DefaultNo = 1 };

    // Any other default answer: no button has the focus, no count is shown
    // and running out closes the dialog without a signal.
    TimedConfirmDialog(QWidget* parent, int defaultAnswer);
    ~TimedConfirmDialog() override;

    void setText(const QString& text);
    // Seconds before the default answer is taken; below 1 counts as 1.
    void setTimeout(int seconds) { mTimeout = seconds; }

    QPushButton* yesButton() const { return mYesButton; }
    QPushButton* noButton() const { return mNoButton; }

signals:
    void confirmed();
    void cancelled();

public slots:
    void ask();

protected slots:
    // One second of the count.
    void timerTimedOut();
    void noButtonPressed();
    void yesButtonPressed();

private:
    void refreshCaption();
    void answer(bool yes);

    int mDefaultAnswer;
    QTimer* mTimer;
    int mTimeout = 0;
    int mRemaining = 0;
    QLabel* mLabel;
    QPushButton* mNoButton;
    QPushButton* mYesButton;
    QHBoxLayout* mButtonRow;
};
