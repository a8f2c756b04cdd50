// The print markers dialog used as a person uses it: the count typed, OK
// clicked, the print dialog given a PDF file; the file is checked with
// poppler's tools: its pages, their texts and the marker's cells.
#include <gtest/gtest.h>

#include <mutex>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "MarkerDetector/Marker.h"
#include "MarkerDetector/MarkersDictionary.h"
#include "Interface/Shell/PrintMarkersDialog.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "MobCuda/MobImage.h"
#include "VeskCore/ProgressBar.h"
#include "photoconsistency/MobImageBinary.h"
#include "support/ConditionWait.h"

namespace {

using Lines = std::vector<std::string>;

// Keeps the progress calls as text lines in the order they arrive, so a test can compare the whole
// sequence at once. The two global calls are dropped and leave no line; add() takes the lock, so
// calls from several threads cannot corrupt the list.
struct RecordingProgress : VeskCore::ProgressBar {
    void start(const char* title, bool, bool) override { add(std::string("start ") + title); }
    void finish() override { add("finish"); }
    void resetTicks(unsigned int ticks, const char* text) override
    {
        add("ticks " + std::to_string(ticks) + " " + text);
    }
    void resetGlobalTicks(unsigned int, const char*) override {}
    void update(const char* text) override { add(std::string("update ") + text); }
    void updateGlobal(const char*) override {}
    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    }
    std::mutex mutex;
    Lines lines;
};

// Returns a null string when the program cannot start, runs past 30 seconds or exits with a
// non-zero code. A successful run that prints nothing gives an empty but non-null string, so
// callers can tell silence from failure with isNull().
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    return out.isNull() ? QString("") : out;
}

class PrintMarkers_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    PrintMarkers_()
    {
        context.setProgress(&progress);
        showWindow();
    }
    // The progress member is destroyed before the fixture base, so the context has to let go of it
    // here.
    ~PrintMarkers_() override { context.setProgress(nullptr); }

    // The print dialog prints to the file, or is cancelled without one.
    void answerPrintDialog(const QString& file)
    {
        // The file name is captured by value because the handler runs after this function has
        // returned. Any dialog other than the print dialog is refused as well.
        dialogs.onExec = [file](QDialog& dialog) {
            auto* print = qobject_cast<QPrintDialog*>(&dialog);
            if (!print || file.isEmpty())
                return false;
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(file);
            return true;
        };
    }
    // Types the count and clicks OK.
    void printWith(PrintMarkersDialog& dialog, int n)
    {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Without the selection the typed digits would be added to the number already in the box
        // instead of replacing it.
        dialog.countBox()->selectAll();
        QTest::keyClicks(dialog.countBox(), QString::number(n));
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !dialog.isVisible(); }));
    }

    RecordingProgress progress;
};

TEST_F(PrintMarkers_, PrintsOneNumberedMarkerPerA4Page)
{
    const QString pdf = path("markers.pdf");
    answerPrintDialog(pdf);
    PrintMarkersDialog dialog(window.get());
    EXPECT_EQ(dialog.countBox()->value(), 10);
    EXPECT_EQ(dialog.countBox()->maximum(), 24);
    printWith(dialog, 3);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(settings.getInt("Application", "MarkerDictionarySize"), 3);
    // One tick is reserved for each marker, between two resets to 0 ticks for the opening and
    // closing phases. "ticks 3 " ends in a space because its text is empty.
    EXPECT_EQ(progress.lines, (Lines{"start Sending files to printer...", "ticks 0 Sending files to printer...",
                                     "ticks 3 ", "update Marker 1/3",
                                     "update Marker 2/3", "update Marker 3/3", "ticks 0 Finishing...", "finish"}));
    // The dictionary's copy in the instance's temporary folder.
    EXPECT_TRUE(QFile::exists(path("temp/MarkersDictionary4x4.mib")));

    const QString info = run("pdfinfo", {pdf});
    ASSERT_FALSE(info.isEmpty()) << "pdfinfo could not read the file";
    // The line break after the 3 keeps a count such as 30 from matching.
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains("(A4)")) << info.toStdString();
    for (int page = 1; page <= 3; ++page) {
        // Equal first and last pages limit the output to one page, and "-" sends it to standard
        // output. trimmed() also removes the form feed that ends the page.
        const QString text = run("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
        EXPECT_EQ(text.trimmed(), QString("Marker %1").arg(page));
    }

    // Page 1 at 50 dots per inch, grey.
    const QString prefix = path("page");
    // pdftoppm writes its image to a file and prints nothing, so success is a non-null result, not
    // a non-empty one. It adds the page number to the prefix, hence "-1.png" below.
    ASSERT_FALSE(run("pdftoppm", {"-f", "1", "-l", "1", "-r", "50", "-gray", "-png", pdf, prefix}).isNull());
    QImage page(prefix + "-1.png");
    ASSERT_FALSE(page.isNull());
    if (!qEnvironmentVariable("VESK_SCREENSHOTS").isEmpty())
        page.save(QDir(qEnvironmentVariable("VESK_SCREENSHOTS")).filePath("print-markers-page-1.png"));
    // The marker square: side w - 2 trunc(0.05 w), vertically centred.
    const int w = page.width(), h = page.height();
    // A page 414 pixels wide, for example, gives a margin of 20 and a side of 374.
    const int margin = int(0.05 * w), side = w - 2 * margin;
    const QRect square(margin, (h - w) / 2 + margin, side, side);
    const MarkersDictionary dictionary(readMobImageBinary(path("temp/MarkersDictionary4x4.mib").toStdString()), 1);
    ASSERT_EQ(dictionary.size(), 1u);
    const auto& cells = dictionary.markers()[0].cells();
    // Four cells of the code plus one border cell at either end make six across.
    const double cell = side / 6.0;
    int wrong = 0;
    for (int cy = 0; cy < 6; ++cy)
        for (int cx = 0; cx < 6; ++cx) {
            const bool border = cx == 0 || cy == 0 || cx == 5 || cy == 5;
            // The cells are stored row by row without the border, so cx = 2, cy = 3 reads index 2
            // * 4 + 1 = 9.
            const int expected = border ? 0 : cells[std::size_t((cy - 1) * 4 + (cx - 1))];
            // Sampling at the middle of a cell keeps clear of the blurred edges between cells, and
            // the tolerance of 40 absorbs small shifts in grey.
            const QPoint centre(square.left() + int((cx + 0.5) * cell), square.top() + int((cy + 0.5) * cell));
            const int grey = qGray(page.pixel(centre));
            if (std::abs(grey - expected) > 40)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    // White above and below the square, outside the number.
    EXPECT_GT(qGray(page.pixel(w / 2, square.bottom() + 20)), 240);
    EXPECT_GT(qGray(page.pixel(5, square.top() - 5)), 240);
}

TEST_F(PrintMarkers_, CancelledPrintingStoresNothingAndTheLogoFollowsItsBox)
{
    answerPrintDialog("");
    PrintMarkersDialog dialog(window.get());
    EXPECT_FALSE(dialog.selectLogoButtonWidget()->isEnabled());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The click lands near the left edge, where the check mark is, because the widget can be wider
    // than its label.
    QTest::mouseClick(dialog.printLogoBox(), Qt::LeftButton, {}, QPoint(5, dialog.printLogoBox()->height() / 2));
    EXPECT_TRUE(dialog.selectLogoButtonWidget()->isEnabled());
    InterfaceTest::screenshot(dialog, "print-markers-dialog");
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(path("logo.png")));
    // The answer has to be queued before the click that asks for the file.
    prompts.files = {{path("logo.png")}};
    QTest::mouseClick(dialog.selectLogoButtonWidget(), Qt::LeftButton);
    EXPECT_EQ(dialog.logoImage().size(), QSize(40, 20));
    EXPECT_EQ(prompts.take(), Lines{"file Select logo"});

    printWith(dialog, 5);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The dialog still closes as accepted, so the cancelled print shows in the setting, which
    // stays at 10 instead of the typed 5, and in the lack of progress lines.
    EXPECT_EQ(settings.getInt("Application", "MarkerDictionarySize"), 10);
    EXPECT_TRUE(progress.lines.empty());
}

TEST_F(PrintMarkers_, AnUnreadableDictionaryIsReported)
{
    // The damaged file is put where the dialog keeps its copy before the dialog is created; the
    // test relies on that existing file being read and not replaced.
    QFile broken(path("temp/MarkersDictionary4x4.mib"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("MIB021 not a dictionary");
    broken.close();
    const QString pdf = path("never.pdf");
    answerPrintDialog(pdf);
    PrintMarkersDialog dialog(window.get());
    printWith(dialog, 2);
    QApplication::processEvents();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The order matters: the print dialog is answered first, and the dictionary fails to load only
    // after that.
    EXPECT_EQ(prompts.take(), (Lines{"dialog PrintMarkersDialog/PrintDialog", "error Unable to load dictionary file."}));
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST(Markers, TheRenderedMarkerHasItsCellsInsideABlackBorder)
{
    std::array<std::uint8_t, 16> cells{};
    // With four cells to a row, indexes 0, 5 and 15 are the diagonal cells (0, 0), (1, 1) and (3,
    // 3).
    cells[0] = cells[5] = cells[15] = 255;
    // Sixty pixels over six cells make ten per cell, so pixel (25, 15) is in column 2, row 1 of
    // the whole marker, which is code cell (1, 0) once the border is taken off.
    const std::vector<std::uint8_t> image = Marker(cells).renderImage(60);
    ASSERT_EQ(image.size(), 3600u);
    auto at = [&](int x, int y) { return int(image[std::size_t(y * 60 + x)]); };
    EXPECT_EQ(at(5, 5), 0);    // border
    EXPECT_EQ(at(15, 15), 255); // cell (0, 0)
    EXPECT_EQ(at(25, 15), 0);   // cell (1, 0)
    EXPECT_EQ(at(25, 25), 255); // cell (1, 1)
    EXPECT_EQ(at(45, 45), 255); // cell (3, 3)
    EXPECT_EQ(at(55, 45), 0);   // border
}

} // namespace

TEST_F(PrintMarkers_, TheToolsMenuEntryOpensTheDialog)
{
    QString shown;
    // Only the class name is noted and the dialog is refused, so nothing gets printed. The handler
    // writes to a local variable, which is read right after trigger() returns.
    dialogs.onExec = [&](QDialog& dialog) {
        shown = dialog.metaObject()->className();
        return false;
    };
    auto* entry = window->findChild<QAction*>("ToolsMenu/PrintMarkers");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isVisible());
    entry->trigger();
    EXPECT_EQ(shown, "PrintMarkersDialog");
}
