// Model files into the window's project as a person loads them: from
// File › "Load model..." and by drops, each kind of file giving its element,
// the big-coordinates question and its answers over a drop, the shift that
// keeps distances, a multi-scan file that fails part-way, bad files, and
// the MPO and panorama utilities from their menu.
#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "DozuViD/PhotoFile.h"
#include "Interface/ImportExport/DecomposeEquirectangularPanoramasDialog.h"
#include "Interface/ImportExport/ExtractMPOFilesDialog.h"
#include "Interface/Shell/DropHandler.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Shell/SceneMenu.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "support/ConditionWait.h"
#include "support/LogCapture.h"
#include "support/PixelChecks.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

using Lines = std::vector<std::string>;

// Drives the main window with files written by the test itself, then compares the elements in the
// document, the prompts recorded and the log with what each file should give. A test writes its
// model files, queues the answers to the dialogs in prompts, and loads through the File menu or a
// simulated drop. Answers have to be queued before the load starts, since they are used while it
// runs. Window, document, prompts and settings come from the shared fixture, so loops and second
// loads within one test empty what the previous one left.
class ModelLoaderWindow_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    ModelLoaderWindow_() { showWindow(); }

    // Binary mode keeps the line ends as given on each platform. The temporary stream closes at
    // the end of its statement, so the file is complete before its path is returned.
    QString write(const QString& name, const std::string& text) const
    {
        std::ofstream(path(name).toStdString(), std::ios::binary) << text;
        return path(name);
    }
    // A 1 km grid of points whose first corner is at origin.
    QString cloud(const QString& name, const Eigen::Vector3d& origin, int side = 11) const
    {
        // With side 11 this gives 121 points, 100 apart in x and y, with z rising by 0 to 6 above
        // the origin and colours that vary from point to point. Side must be at least 2, as side -
        // 1 is a divisor.
        std::ostringstream text;
        // The default of 6 digits would print 100000001 as 1e+08 and lose the offsets of 1, 50 and
        // 100 that the big-coordinates tests measure; 17 digits bring a double back exactly.
        text.precision(17);
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j)
                text << origin.x() + 1000.0 * i / (side - 1) << " " << origin.y() + 1000.0 * j / (side - 1) << " "
                     << origin.z() + (i * j) % 7 << " " << (i * 20) % 256 << " 90 " << (j * 20) % 256 << "\n";
        return write(name, text.str());
    }
    // Writes a unit square of two triangles with texture coordinates. An empty texture leaves out
    // the material altogether; otherwise a .mtl of the same base name goes beside the model, so
    // dressed.obj refers to dressed.mtl. The texture image itself is not created here, which lets
    // a test name one that does not exist.
    QString obj(const QString& name, const QString& texture) const
    {
        std::string text;
        if (!texture.isEmpty()) {
            write(QFileInfo(name).completeBaseName() + ".mtl", "newmtl m\nmap_Kd " + texture.toStdString() + "\n");
            text += "mtllib " + QFileInfo(name).completeBaseName().toStdString() + ".mtl\nusemtl m\n";
        }
        text += "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
        return write(name, text);
    }
    // Sends the drag-enter that comes before a real drop and requires the window to accept it. A
    // failed ASSERT leaves only this helper, not the calling test. The mime data can live on the
    // stack because sendEvent returns after the event is handled.
    void drop(const QStringList& paths)
    {
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(window.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(300, 300), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(window.get(), &event);
        QApplication::processEvents();
    }
    // Takes the recorded prompts and keeps questions, warnings and information boxes, each cut at
    // its first full stop; a line without one stays whole. A path with an extension would be cut
    // too, so tests that compare file names read prompts.take() directly. The prompts are used up
    // either way.
    Lines questionsAndBoxes()
    {
        Lines shown;
        for (const std::string& line : prompts.take())
            if (line.rfind("question", 0) == 0 || line.rfind("warning", 0) == 0 || line.rfind("info ", 0) == 0)
                shown.push_back(line.substr(0, line.find('.')));
        return shown;
    }
    // The positions are returned as a matrix of their own, one column per point, so a test can
    // hold two clouds side by side. Index 0 is the first cloud of the document.
    Eigen::Matrix3Xd positionsOf(int index) const
    {
        return getStereoPointClouds(document, true).at(index)->getStereoPointCloud()->positions();
    }
};

TEST_F(ModelLoaderWindow_, FileMenuLoadsEachKindAsItsElement)
{
    // A plain grey 8 x 8 image. It has to be on disk before dressed.obj is loaded, or that case
    // would end like the one with the lost texture.
    MobImage<unsigned char> image(8, 8, 3, 1, 0);
    std::fill(image.mData, image.mData + image.elementCount(), static_cast<unsigned char>(150));
    ASSERT_TRUE(DozuViD::PhotoFile::savePlanar(image, path("skin.png").toStdString()));
    // One file and what it should become. The three counts are the whole content of the document
    // after the load, and a null log means that no log line is checked. A model whose texture is
    // missing is expected as an untextured mesh with a log line, not as a failure.
    struct Case {
        QString file;
        int clouds, meshes, textured;
        const char* log;
        bool colouring; // else the light: varying colours, or normals
    } cases[] = {
        {cloud("site.survey.xyz", {10, 20, 0}), 1, 0, 0, nullptr, true},
        {obj("plain.obj", ""), 0, 1, 0, nullptr, false},
        {obj("dressed.obj", "skin.png"), 0, 0, 1, nullptr, true},
        {obj("bare.obj", "lost.png"), 0, 1, 0, "File lost.png not found.", false},
    };
    auto* scene = qobject_cast<SceneMenu*>(window->menu(MainWindow::SceneMenuId));
    ASSERT_NE(scene, nullptr);
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Made anew in each round, so a line logged for one file cannot satisfy the check of a
        // later one.
        VeskTest::LogCapture log;
        // Each round starts from an empty document that counts as unchanged. Otherwise the
        // elements of the last file would end the wait below at once and spoil the counts.
        document.cleanup();
        document.setChanged(false);
        prompts.take();
        prompts.files = {{c.file}};
        const QImage before = window->grab().toImage();
        chooseFromMenu("FileMenu", "FileMenu/LoadModel");
        // Waits for an element of whichever kind comes first. A file loaded as the wrong kind then
        // fails in the count comparisons, which say more than a timeout would.
        ASSERT_TRUE(VeskTest::processEventsUntil([&] {
            return getNumberOfStereoPointClouds(document, true) + getNumberOfStereoMeshes(document, true) +
                       getNumberOfStereoTexturedMeshes(document) > 0;
        }));
        EXPECT_EQ(getNumberOfStereoPointClouds(document, true), c.clouds);
        EXPECT_EQ(getNumberOfStereoMeshes(document, true), c.meshes);
        EXPECT_EQ(getNumberOfStereoTexturedMeshes(document), c.textured);
        if (c.log)
            EXPECT_TRUE(log.contains(c.log));
        EXPECT_EQ(questionsAndBoxes(), Lines{});
        // Exactly one of the two is expected on: colours for the coloured cloud and the textured
        // mesh, light for the two meshes that have nothing but their shape to show.
        EXPECT_EQ(scene->action("MeshColor")->isChecked(), c.colouring);
        EXPECT_EQ(scene->action("Light")->isChecked(), !c.colouring);
        if (first) {
            // The element's name (the base name up to its first dot) in the
            // project panel.
            EXPECT_EQ(getStereoPointClouds(document, true).at(0)->getName(), "site");
            const QImage shot = InterfaceTest::screenshot(*window, "model-loader-file-menu");
            EXPECT_TRUE(VeskTest::Picture::changedFrom(shot, before).usable());
            first = false;
        }
    }
}

// A model opened as the project carries no unit: the one the closed
// project left (a clear keeps it) does not label it, in the Project dock or
// the corner of the 3-D view.
TEST_F(ModelLoaderWindow_, AModelOpenedAsTheProjectHasNoUnitOfTheClosedOne)
{
    document.setUnitOfMeasurement("ft");
    document.setChanged(false);
    chooseFromMenu("FileMenu", "FileMenu/Clear");
    prompts.take();
    // Makes sure that the old unit survived the clear. If it were already empty here, the checks
    // after the load would pass without testing anything.
    ASSERT_EQ(document.unitOfMeasurement(), "ft");
    QStringList units;
    // Connected after the clear, so the list holds only what the load announces: a single change,
    // to the empty unit.
    QObject::connect(&document, &WorkspaceDocument::unitOfMeasurementChanged,
                     [&](const QString& unit) { units << unit; });
    prompts.files = {{cloud("site.xyz", {10, 20, 0})}};
    chooseFromMenu("FileMenu", "FileMenu/LoadModel");
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return getNumberOfStereoPointClouds(document, true) == 1; }));
    EXPECT_EQ(document.unitOfMeasurement(), "");
    EXPECT_EQ(units, QStringList{""});
}

TEST_F(ModelLoaderWindow_, BigCoordinatesAnswersHoldForTheWholeDropAndKeepDistances)
{
    // The x coordinates start just above 1e8, the size at which the question is asked. The first
    // three clouds start 50 apart, which gives a known distance to find again after the shift.
    const double far = 1e8 + 1;
    const QStringList files = {cloud("a.xyz", {far, 0, 0}), cloud("b.xyz", {far + 50, 0, 0}),
                               cloud("c.xyz", {far + 100, 0, 0}), cloud("d.xyz", {1e8 - 1000, 0, 0})};
    // Two answers for four files: a third question would show up as an extra line in the
    // comparison below.
    prompts.buttons = {QMessageBox::Yes, QMessageBox::YesToAll};
    drop(files);
    // Yes for the first, asked again for the second; Yes to All holds for
    // the third, and the fourth (norm 1e8 at most) is not big anyway.
    EXPECT_EQ(questionsAndBoxes(), Lines(2, "question Coordinates are very big!"));
    ASSERT_EQ(getNumberOfStereoPointClouds(document, true), 4);
    // The first cloud was shifted by a plain Yes and the third under Yes to All, so comparing them
    // shows that both answers used the same offset. The indexes rely on clouds being added in the
    // order of the drop.
    const Eigen::Matrix3Xd a = positionsOf(0), c = positionsOf(2);
    // Translated, not scaled: 1 km stays 1 km, and the scans keep their
    // relative place (one offset for the drop).
    EXPECT_LT(a.cwiseAbs().maxCoeff(), 1e4);
    const double side = (a.rowwise().maxCoeff() - a.rowwise().minCoeff()).x();
    EXPECT_NEAR(side, 1000.0, 1e-6 * 1000.0);
    // The files start at 100000001 and 100000101, so the gap must still be 100. An offset worked
    // out for each file separately would bring it close to 0.
    EXPECT_NEAR(c.row(0).minCoeff() - a.row(0).minCoeff(), 100.0, 1e-6 * 100.0);
    // Samples 10 of the 121 points, columns 1, 14 and so on to 118. Both grids have the same
    // shape, so each point must lie as far from its first point in one cloud as in the other.
    for (int i = 1; i < a.cols(); i += 13)
        EXPECT_NEAR((a.col(i) - a.col(0)).norm(), (c.col(i) - c.col(0)).norm(), 1e-6 * 1000.0);
}

TEST_F(ModelLoaderWindow_, NoToAllKeepsTheCoordinates)
{
    prompts.buttons = {QMessageBox::NoToAll};
    drop({cloud("a.xyz", {1e8 + 1, 0, 0}), cloud("b.xyz", {1e8 + 1, 0, 0})});
    EXPECT_EQ(questionsAndBoxes(), Lines{"question Coordinates are very big!"});
    ASSERT_EQ(getNumberOfStereoPointClouds(document, true), 2);
    // Looks at the second cloud, the one loaded without a question of its own: its smallest x is
    // still 100000001, so the first answer covered it.
    EXPECT_GT(positionsOf(1).row(0).minCoeff(), 1e8);
}

TEST_F(ModelLoaderWindow_, AThreeScanFileWhoseThirdFailsKeepsTheFirstTwoAndWarnsOnce)
{
    std::string text;
    // Appends one PTX scan: 2 columns by the given rows, the scanner position and axes, a 4 x 4
    // identity matrix, then one line per point with its intensity. The header announces 2 * rows
    // points whatever the value of lines, so fewer lines make a scan that ends early.
    const auto scan = [&text](int rows, int lines, double x) {
        text += "2\n" + std::to_string(rows) + "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
        for (int i = 0; i < lines; ++i)
            text += std::to_string(x + i) + " " + std::to_string(i % 2) + " 1 0.5\n";
    };
    scan(3, 6, 0);
    scan(3, 6, 10);
    scan(3, 2, 20); // six points announced, two given
    const QString file = write("three.ptx", text);
    drop({file});
    EXPECT_EQ(getNumberOfStereoPointClouds(document, true), 2);
    // Compared in full, since the file name holds a full stop, and unfiltered, so any further
    // prompt would fail the test as well.
    EXPECT_EQ(prompts.take(), Lines{"warning Unable to read " + file.toStdString() + ": the scan ends before its 6 points."});
}

TEST_F(ModelLoaderWindow_, BadFilesWarnOnceAndAddNothing)
{
    VeskTest::LogCapture log;
    const QString two = write("two.xyz", "1 2 3\n4 5 6\n");
    // The header announces more vertices than a 32-bit count can hold, and no data follows it.
    const QString junk = write("junk.ply", "ply\nformat ascii 1.0\nelement vertex 99999999999\nend_header\n");
    drop({two, junk});
    EXPECT_EQ(getNumberOfStereoPointClouds(document, true) + getNumberOfStereoMeshes(document, true), 0);
    // One box for the whole drop, naming the first file. The list is unfiltered, so a second box
    // for the other file would fail here.
    EXPECT_EQ(prompts.take(), Lines{"warning Unable to read " + two.toStdString() + ": the file holds fewer than 3 positions."});
    EXPECT_TRUE(log.contains("Unable to read " + two.toStdString()));
}

TEST_F(ModelLoaderWindow_, AScannerFileWithoutItsReaderLibraryGetsThePluginHint)
{
    VeskTest::LogCapture log;
    const QString scan = write("station.zfs", "not a scan");
    drop({scan});
    EXPECT_EQ(getNumberOfStereoPointClouds(document, true), 0);
    EXPECT_EQ(questionsAndBoxes(), Lines{"info Unable to load the specified file <br><br>Please try to install the "
                                         "latest plugin for this type of file available from"});
    EXPECT_TRUE(log.contains("Could not open " + scan.toStdString() + " - missing libraries? "));

    // With the page set, the hint links it.
    settings.setValue("Application", "ReaderPluginsPage", std::string("https://plugins.invalid/readers"));
    // The same file again, now with the setting in place: the hint comes with each drop and reads
    // the setting at that time. The line is taken uncut because the link contains full stops.
    drop({scan});
    const Lines shown = prompts.take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("<a style=\"color:#f00\" href=\"https://plugins.invalid/readers\">"), std::string::npos)
        << shown[0];
}

TEST_F(ModelLoaderWindow_, UtilitiesOpenTheMpoAndPanoramaDialogs)
{
    std::vector<std::string> opened;
    // Stands in for running a dialog. It notes the object name and returns false, so each dialog
    // counts as cancelled and does no work.
    dialogs.onExec = [&](QDialog& dialog) {
        opened.push_back(dialog.objectName().toStdString());
        return false;
    };
    chooseFromMenu("UtilsMenu", "UtilsMenu/ExtractMPO");
    chooseFromMenu("UtilsMenu", "UtilsMenu/Panoramas");
    EXPECT_EQ(opened, (std::vector<std::string>{"ExtractMPOFilesDialog", "DecomposeEquirectangularPanoramasDialog"}));
}

TEST_F(ModelLoaderWindow_, UtilityListTakesDropsOnceAndReportsFailedFilesAtTheEnd)
{
    ExtractMPOFilesDialog dialog(window->services(), window.get());
    QPushButton* ok = dialog.buttonBox()->button(QDialogButtonBox::Ok);
    EXPECT_FALSE(ok->isEnabled());
    QMimeData data;
    // Neither file exists: the list goes by the name alone. The extension matches in any case, so
    // a.MPO is taken and b.jpg is left out.
    data.setUrls({QUrl::fromLocalFile(path("a.MPO")), QUrl::fromLocalFile(path("b.jpg"))});
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    dialog.addDroppedFiles(&event);
    // The same path with other separators and other case counts as a duplicate, and the spelling
    // that came first stays in the list.
    dialog.addFiles({path("A.mpo").replace('/', '\\')});
    EXPECT_EQ(dialog.files(), QStringList{path("a.MPO")});
    EXPECT_TRUE(ok->isEnabled());
    // Ok follows the content of the list, so emptying it must disable the button again.
    dialog.fileList()->selectAll();
    dialog.removeSelectedFiles();
    EXPECT_FALSE(ok->isEnabled());

    // A file that is gone and one that is no MPO: both named in one box.
    write("bad.mpo", "not a jpeg");
    dialog.addFiles({path("gone.mpo"), path("bad.mpo")});
    prompts.take();
    // The queued path answers the question for the destination folder, which accept() asks before
    // it extracts anything.
    prompts.files = {{folder.dir().string().c_str()}};
    dialog.accept();
    const Lines shown = prompts.take();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "folder Select the destination folder");
    EXPECT_NE(shown[1].find("gone.mpo"), std::string::npos);
    EXPECT_NE(shown[1].find("bad.mpo"), std::string::npos);
    // The dialog closes as accepted even though both files failed; failures are reported but do
    // not keep it open.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
