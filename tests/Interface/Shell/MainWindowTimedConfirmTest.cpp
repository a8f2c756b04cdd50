// The timed confirmation: the default button counts down, the last tick
// answers for the user, a press answers at once; ticks come from the test
// (the dialog's tick slot), not from the clock.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "Interface/Common/TimedConfirmDialog.h"
#include "InterfaceCore/InterfaceTestSupport.h"

namespace {

void tick(TimedConfirmDialog& dialog) { QMetaObject::invokeMethod(&dialog, "timerTimedOut"); }

} // namespace

TEST(TimedConfirm_, DefaultNoCountsDownAndCancelsAfterTheLastSecond)
{
    InterfaceTest::ensureApplication();
    TimedConfirmDialog dialog(nullptr, TimedConfirmDialog::DefaultNo);
    dialog.setText("Do you really want to abort the process?");
    dialog.setTimeout(5);
    QSignalSpy confirmed(&dialog, &TimedConfirmDialog::confirmed);
    QSignalSpy cancelled(&dialog, &TimedConfirmDialog::cancelled);
    dialog.ask();
    EXPECT_TRUE(dialog.isVisible());
    QStringList captions{dialog.noButton()->text()};
    for (int i = 0; i < 4; ++i) {
        tick(dialog);
        captions << dialog.noButton()->text();
    }
    EXPECT_EQ(captions, (QStringList{"No (5)", "No (4)", "No (3)", "No (2)", "No (1)"}));
    EXPECT_EQ(dialog.yesButton()->text(), "Yes");
    EXPECT_EQ(cancelled.count(), 0);
    tick(dialog);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(confirmed.count(), 0);
    EXPECT_FALSE(dialog.isVisible());
    // A late tick does nothing; asking again starts the count afresh.
    tick(dialog);
    EXPECT_EQ(cancelled.count(), 1);
    dialog.ask();
    EXPECT_EQ(dialog.noButton()->text(), "No (5)");
}

TEST(TimedConfirm_, APressAnswersOnceOnPressNotRelease)
{
    InterfaceTest::ensureApplication();
    TimedConfirmDialog dialog(nullptr, TimedConfirmDialog::DefaultNo);
    dialog.setTimeout(5);
    QSignalSpy confirmed(&dialog, &TimedConfirmDialog::confirmed);
    QSignalSpy cancelled(&dialog, &TimedConfirmDialog::cancelled);
    dialog.ask();
    tick(dialog);
    QTest::mousePress(dialog.yesButton(), Qt::LeftButton);
    EXPECT_EQ(confirmed.count(), 1);
    QTest::mouseRelease(dialog.yesButton(), Qt::LeftButton);
    for (int i = 0; i < 6; ++i)
        tick(dialog);
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_EQ(cancelled.count(), 0);
}

TEST(TimedConfirm_, DefaultYesConfirmsAndAnOddDefaultRunsOutSilently)
{
    InterfaceTest::ensureApplication();
    TimedConfirmDialog yes(nullptr, TimedConfirmDialog::DefaultYes);
    yes.setTimeout(2);
    QSignalSpy confirmed(&yes, &TimedConfirmDialog::confirmed);
    yes.ask();
    EXPECT_EQ(yes.yesButton()->text(), "Yes (2)");
    EXPECT_EQ(yes.noButton()->text(), "No");
    tick(yes);
    tick(yes);
    EXPECT_EQ(confirmed.count(), 1);

    TimedConfirmDialog odd(nullptr, 7);
    odd.setTimeout(1);
    QSignalSpy oddConfirmed(&odd, &TimedConfirmDialog::confirmed);
    QSignalSpy oddCancelled(&odd, &TimedConfirmDialog::cancelled);
    odd.ask();
    EXPECT_EQ(odd.noButton()->text(), "No");
    EXPECT_EQ(odd.yesButton()->text(), "Yes");
    tick(odd);
    EXPECT_FALSE(odd.isVisible());
    EXPECT_EQ(oddConfirmed.count() + oddCancelled.count(), 0);

    // A time-out below one second answers at the first tick.
    TimedConfirmDialog zero(nullptr, TimedConfirmDialog::DefaultNo);
    zero.setTimeout(0);
    QSignalSpy zeroCancelled(&zero, &TimedConfirmDialog::cancelled);
    zero.ask();
    EXPECT_EQ(zero.noButton()->text(), "No (1)");
    tick(zero);
    EXPECT_EQ(zeroCancelled.count(), 1);
}
