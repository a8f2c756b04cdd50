// The quality index window's table and preview without a screen: scores
// sorted by value, the removal of selected rows, the preview's wheel
// wrapping round the rows, Abort stopping the photos not started yet, and a
// window closed while its photos are scored getting none of the late
// results, with the progress display closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWheelEvent>

#include "Interface/Inspection/QualityIndexDialog.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "support/ConditionWait.h"

// Members are built from top to bottom and destroyed in reverse. The context is given the
// addresses of the settings, progress and prompts, so these stand above it; the document, built on
// the context, comes last and goes first.
class QualityIndexDialog_ : public ::testing::Test {
protected:
    QualityIndexDialog_() { InterfaceTest::ensureApplication(); }

    QImage picture(int grey) const
    {
        QImage image(80, 60, QImage::Format_RGB32);
        image.fill(qRgb(grey, grey, grey));
        return image;
    }
    // Reads the cells from the top row down, in the order shown, so comparing the list with an
    // expected one checks the sorting too. Every row must have an item in the column.
    QStringList column(QTableWidget* table, int c) const
    {
        QStringList texts;
        for (int row = 0; row < table->rowCount(); ++row)
            texts.append(table->item(row, c)->text());
        return texts;
    }

    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    InterfaceTest::GateProgress progress;
    ApplicationContext context{&settings, &progress, &prompts, nullptr};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
};


TEST_F(QualityIndexDialog_, ScoresSortByValueAndSelectedRowsGo)
{
    // Opened before the dialog exists, so no progress update in this test waits at the gate.
    progress.release();
    QualityIndexDialog dialog(InterfaceServices(document), {});
    // Sorted as text, the descending order would be 9, 45.125, 3, 12.5, 100, 0.25; the mixed
    // lengths make such a sort fail the checks below.
    const float scores[] = {9.0f, 12.5f, 0.25f, 100.0f, 3.0f, 45.125f};
    for (int i = 0; i < 6; ++i)
        dialog.addRow(QString("/photos/p%1.v2.jpg").arg(i), picture(10 * i), scores[i]);
    QTableWidget* table = dialog.table();
    EXPECT_EQ(column(table, 1), (QStringList{"100.0000", "45.1250", "12.5000", "9.0000", "3.0000", "0.2500"}));
    // The shown name ends at the first dot: p3.v2.jpg gives p3, where a cut at the last dot would
    // give p3.v2.
    EXPECT_EQ(column(table, 0), (QStringList{"p3", "p5", "p1", "p0", "p4", "p2"}));
    EXPECT_TRUE(dialog.isImageListed("/photos/p1.v2.jpg"));
    EXPECT_FALSE(dialog.isImageListed("/photos/P1.v2.jpg"));
    EXPECT_FALSE(table->item(0, 0)->flags() & Qt::ItemIsEditable);

    // Rows 2, 3 and 4 (counted from 1) go; 1, 5 and 6 stay, unselected.
    table->clearSelection();
    // Counted from 0, these are p5, p1 and p0. Each removal moves the rows below it up by one, so
    // a removal that went downwards with the old row numbers would take the wrong ones.
    for (int row : {1, 2, 3})
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // click() does nothing on a disabled button, so the state is asserted first.
    ASSERT_TRUE(dialog.removeSelectedButton()->isEnabled());
    dialog.removeSelectedButton()->click();
    EXPECT_EQ(column(table, 0), (QStringList{"p3", "p4", "p2"}));
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(dialog.removeSelectedButton()->isEnabled());
}

TEST_F(QualityIndexDialog_, ThePreviewWheelWrapsRoundTheRows)
{
    progress.release();
    QualityIndexDialog dialog(InterfaceServices(document), {});
    for (int i = 0; i < 3; ++i)
        dialog.addRow(QString("/photos/p%1.jpg").arg(i), picture(60 * i), 3.0f - i);
    QTableWidget* table = dialog.table();
    // The scores 3, 2, 1 fall as the photo number rises, so row n holds photo n and the expected
    // title follows from the current row. sendEvent() returns once the event is handled; the title
    // is then waited for while events run.
    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(dialog.previewDialog(), &event);
        const QString title = "/photos/p" + QString::number(table->currentRow()) + ".jpg";
        return VeskTest::processEventsUntil([&] { return dialog.previewDialog()->windowTitle() == title; });
    };
    // No current row counts as -1: down shows the first row.
    ASSERT_TRUE(wheel(-120));
    EXPECT_EQ(table->currentRow(), 0);
    ASSERT_TRUE(wheel(120));
    EXPECT_EQ(table->currentRow(), 2); // before the first: the last
    ASSERT_TRUE(wheel(-120));
    EXPECT_EQ(table->currentRow(), 0); // after the last: the first
    // With its ratio kept, the 80 x 60 picture is 800 x 600 at this height.
    EXPECT_EQ(dialog.previewLabel()->pixmap(Qt::ReturnByValue).height(), 600);
    // The wheel went to rows 0, 2 and 0. Row 1 was never shown and holds no map, so adding a row
    // does not store one.
    EXPECT_TRUE(table->item(0, 0)->data(QualityIndexDialog::ScoreMapRole).isValid());
    EXPECT_TRUE(table->item(2, 0)->data(QualityIndexDialog::ScoreMapRole).isValid());
    EXPECT_FALSE(table->item(1, 0)->data(QualityIndexDialog::ScoreMapRole).isValid());
}

TEST_F(QualityIndexDialog_, AWindowClosedWhileScoringGetsNoLateResults)
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths.append(dir.filePath(QString("p%1.png").arg(i)));
        ASSERT_TRUE(picture(40 * i).save(paths.last()));
    }
    auto* dialog = new QualityIndexDialog(InterfaceServices(document), {});
    QPointer<QualityIndexDialog> alive(dialog);
    dialog->addImages(paths);
    // The first photo's task waits at its progress update.
    ASSERT_TRUE(progress.waitUntilReached(std::chrono::seconds(30)));
    // The task is still held at this point. A destructor that waited for it would keep this thread
    // from reaching release().
    delete dialog;
    progress.release();
    // The tasks end first and the events they posted are delivered after that; in the other order
    // a late result could still be on its way when the checks run.
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
    const std::vector<std::string> calls = progress.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("finish")), 1);
    EXPECT_EQ(calls.front(), "start:Computing image quality index (blur)...");
}

TEST_F(QualityIndexDialog_, AbortStopsThePhotosNotStartedYet)
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths.append(dir.filePath(QString("p%1.png").arg(i)));
        ASSERT_TRUE(picture(40 * i).save(paths.last()));
    }
    ProgressBarQt bar;
    bar.setDisplay(&progress);
    // The bar is local and the context outlives it, so the fixture's progress is put back before
    // the test ends.
    context.setProgress(&bar);
    // One photo at a time beside the waiting job.
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    // With more threads a second photo could have started before Abort, and the row count would
    // not be certain. The pool belongs to the whole program, so the old count is restored below.
    pool.setMaxThreadCount(1);
    {
        QualityIndexDialog dialog(InterfaceServices(document), {});
        dialog.addImages(paths);
        ASSERT_TRUE(progress.waitUntilReached(std::chrono::seconds(30)));
        // Abort comes before the release; the other way round, the next photo could start in
        // between.
        bar.pressAbort();
        progress.release();
        ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !dialog.isScoring(); }));
        // The photo being scored is listed; the others are neither listed
        // nor named as failures.
        EXPECT_EQ(dialog.table()->rowCount(), 1);
        EXPECT_TRUE(dialog.failuresLabel()->isHidden());
    }
    pool.setMaxThreadCount(threads);
    pool.waitForDone();
    context.setProgress(&progress);
    const std::vector<std::string> calls = progress.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("finish")), 1);
}
