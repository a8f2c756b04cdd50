#pragma once
// A lock button that couples two integer spin boxes: while locked, changing
// one sets the other so that their ratio (first / second, taken when the
// lock closes; 1 when the second is 0) is kept.
#include <QWidget>

class QPushButton;
class QSpinBox;

class SpinBoxLocker : public QWidget {
    Q_OBJECT
public:
    SpinBoxLocker(QSpinBox* first, QSpinBox* second, QWidget* parent = nullptr);

    bool isLocked() const { return mLocked; }
    double ratio() const { return mRatio; }
    QPushButton* lockButton() const { return mLockButton; }

signals:
    void lockedChanged(bool locked);

public slots:
    void setLocked(bool value);

private slots:
    void onFirstValueChanged(int value);
    void onSecondValueChanged(int value);
    void onLockButtonToggled(bool checked);

private:
    void takeRatio();

    QSpinBox* mFirst;
    QSpinBox* mSecond;
    QPushButton* mLockButton;
    double mRatio = 1.0;
    bool mLocked = false;
};
