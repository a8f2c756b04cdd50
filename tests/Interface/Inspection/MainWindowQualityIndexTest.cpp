// The image quality index utility as a user reaches it (under Xvfb):
// Utilities > Image Quality Index Utility, "Add Images ..." with photos of
// the object ring, a blurred copy of one and a file that is no picture. The
// table lists the photos best first with their scores, the blurred copy
// below its original, and names the other file with the reason; the
// preview shows the score map and Space the photograph; the best photos
// start a new project.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>

#include "Interface/Inspection/QualityIndexDialog.h"
#include "Interface/Inspection/QualityIndexThresholdDialog.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "support/ConditionWait.h"
#include "support/PixelChecks.h"
#include "support/RenderedScene.h"

class QualityIndexWindow_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    QualityIndexWindow_() { showWindow(); }

    QualityIndexDialog* open()
    {
        chooseFromMenu("UtilsMenu", "UtilsMenu/ImageQuality");
        QualityIndexDialog* dialog = nullptr;
        EXPECT_TRUE(VeskTest::processEventsUntil([&] {
            dialog = window->findChild<QualityIndexDialog*>();
            return dialog && dialog->isVisible();
        }));
        return dialog;
    }
    static void click(QPushButton* button)
    {
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
};


TEST_F(QualityIndexWindow_, ListsThePhotosByScoreAndStartsAProjectWithTheBest)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    ASSERT_GE(scene.cameras.size(), 4u);
    QStringList photos;
    for (std::size_t i : {0, 5, 13, 20})
        photos.append(QString::fromStdString(scene.cameras[i].imagePath));
    // A softened copy of the first photo, and a text file.
    const QImage first(photos.first());
    const QString blurred = path("soft_copy.png");
    ASSERT_TRUE(first.scaled(first.width() / 4, first.height() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .scaled(first.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .save(blurred));
    const QString notes = path("notes.jpg");
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no picture\n");
    }

    QualityIndexDialog* dialog = open();
    ASSERT_TRUE(dialog);
    prompts.files.push_back(photos + QStringList{blurred, notes});
    click(dialog->addImagesButton());
    QTableWidget* table = dialog->table();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !dialog->isScoring(); }));
    ASSERT_EQ(table->rowCount(), 5);

    // Best first, every score positive, the soft copy below its original.
    double previous = 1e300;
    int original = -1, soft = -1;
    for (int row = 0; row < table->rowCount(); ++row) {
        const double score = table->item(row, 1)->text().toDouble();
        EXPECT_GT(score, 0.0);
        EXPECT_LE(score, previous);
        EXPECT_EQ(table->item(row, 1)->text(), QString::number(score, 'f', 4));
        previous = score;
        const QString path = table->item(row, 0)->data(QualityIndexDialog::PathRole).toString();
        if (path == photos.first())
            original = row;
        if (path == blurred)
            soft = row;
        EXPECT_EQ(table->item(row, 0)->text(), QFileInfo(path).baseName());
    }
    ASSERT_GE(original, 0);
    EXPECT_GT(soft, original);
    EXPECT_TRUE(dialog->failuresLabel()->isVisible());
    EXPECT_TRUE(dialog->failuresLabel()->text().contains("notes.jpg: ")) << dialog->failuresLabel()->text().toStdString();
    // The window as drawn: its table shows text, not a flat or black area.
    const QImage shown = InterfaceTest::screenshot(*dialog, "quality-index-window");
    const VeskTest::Picture window = VeskTest::Picture::madeByTheAction(shown);
    ASSERT_TRUE(window.usable());
    const QRect tableArea(table->mapTo(dialog, QPoint(0, 0)), table->size());
    EXPECT_GT(VeskTest::distinctColours(window, tableArea), 8);

    // Adding a listed photo again does nothing.
    prompts.files.push_back({photos[1]});
    click(dialog->addImagesButton());
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !dialog->isScoring(); }));
    EXPECT_EQ(table->rowCount(), 5);

    // The preview: the score map (600 rows), then the photograph on Space.
    QTableWidgetItem* top = table->item(0, 0);
    // A double click: the view takes the second press as the double one.
    const QPoint onTop = table->visualItemRect(top).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, onTop);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, onTop);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return dialog->previewDialog()->isVisible(); }));
    EXPECT_EQ(dialog->previewDialog()->height(), 600);
    const QImage map = dialog->previewLabel()->pixmap(Qt::ReturnByValue).toImage();
    EXPECT_EQ(map.height(), 600);
    EXPECT_TRUE(top->data(QualityIndexDialog::ScoreMapRole).isValid());
    QTest::keyClick(dialog->previewDialog(), Qt::Key_Space);
    ASSERT_TRUE(VeskTest::processEventsUntil(
        [&] { return dialog->previewLabel()->pixmap(Qt::ReturnByValue).toImage() != map; }));
    const QImage photo = dialog->previewLabel()->pixmap(Qt::ReturnByValue).toImage();
    const QImage expected = top->data(QualityIndexDialog::PictureRole).value<QImage>().scaledToHeight(
        600, Qt::SmoothTransformation);
    EXPECT_EQ(photo.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));

    // The best photos start a new project: at 50 % of the best score.
    QStringList started;
    dialogs.onExec = [&](QDialog& d) {
        auto* threshold = qobject_cast<QualityIndexThresholdDialog*>(&d);
        if (!threshold) {
            started.append(d.objectName());
            return false;
        }
        threshold->slider()->setValue(50);
        started = threshold->selectedImagePaths();
        return threshold->buttonBox()->button(QDialogButtonBox::Ok)->isEnabled();
    };
    QPointer<QualityIndexDialog> alive(dialog);
    click(dialog->startNewProjectButton());
    ASSERT_GE(started.size(), 4);
    EXPECT_EQ(started.first(), table->item(0, 0)->data(QualityIndexDialog::PathRole).toString());
    EXPECT_TRUE(started.last() == "ProjectWizard" || started.last().contains("Wizard")) << started.last().toStdString();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return alive.isNull(); }));
}
