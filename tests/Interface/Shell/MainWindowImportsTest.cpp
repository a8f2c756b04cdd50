// The File menu's imports chosen from the menu: the dialog first, the save
// question second, the settings and the import last; checked by the
// document and the remembered folders. Photos of known parameters go to the
// new-project wizard after the save question.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QTest>

#include "Interface/Wizards/ProjectWizard.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

using Lines = std::vector<std::string>;

// An orientation result folder: photos, their projection matrices, the
// cloud and its visibility.
void writeResultFolder(const QString& folder, int photos)
{
    QDir().mkpath(folder + "/Export");
    const std::string dir = folder.toStdString();
    for (int i = 0; i < photos; ++i) {
        const std::string name = "img_" + std::to_string(i) + ".png";
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(30 * i, 100, 200));
        image.save(QString::fromStdString(dir + "/" + name));
        const double a = 2 * M_PI * i / photos;
        const Eigen::Vector3d centre(5 * std::cos(a), 0.0, 5 * std::sin(a));
        const Eigen::Vector3d z = (-centre).normalized(), x = Eigen::Vector3d(0, 1, 0).cross(z).normalized(),
                              y = z.cross(x);
        Eigen::Matrix3d R, K;
        R << x.transpose(), y.transpose(), z.transpose();
        K << 80, 0, 32, 0, 80, 24, 0, 0, 1;
        Eigen::Matrix<double, 3, 4> P;
        P << K * R, K * (-R * centre);
        std::ofstream out(dir + "/Export/" + name + ".ppm");
        out.precision(17);
        for (int r = 0; r < 3; ++r)
            out << P(r, 0) << " " << P(r, 1) << " " << P(r, 2) << " " << P(r, 3) << "\n";
    }
    std::ofstream ply(dir + "/Export/ZuzPointCloud.ply");
    ply << "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
           "end_header\n";
    for (int j = 0; j < 5; ++j)
        ply << 0.1 * j << " " << 0.05 * j << " " << -0.1 * j << "\n";
    std::ofstream vis(dir + "/Export/Visibility.txt");
    vis << "ZuzVisibility0.1 " << photos << "\n";
    for (int i = 0; i < photos; ++i)
        vis << "2 " << (i % 5) << " 10 12 " << ((i + 1) % 5) << " 20 22\n";
}

class Imports_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    Imports_()
    {
        showWindow();
    }
    QString directory(const char* key) const
    {
        return settings.contains("Directories", key) ? QString::fromStdString(settings.getString("Directories", key))
                                                     : QString();
    }
};

TEST_F(Imports_, AResultFolderBecomesTheProjectAfterTheSaveQuestion)
{
    const QString folder = path("result");
    writeResultFolder(folder, 4);

    // Cancelling the folder dialog asks nothing.
    document.setChanged(true);
    chooseFromMenu("FileMenu", "FileMenu/LoadFromMiravel");
    EXPECT_EQ(prompts.take(), Lines{"folder Select a directory containing a Miravel Workspace"});

    // Cancelling the question keeps the project and the settings.
    prompts.files = {{folder}};
    prompts.buttons = {QMessageBox::Cancel};
    chooseFromMenu("FileMenu", "FileMenu/LoadFromMiravel");
    EXPECT_EQ(prompts.take(), (Lines{"folder Select a directory containing a Miravel Workspace",
                                     "question The workspace has been modified."}));
    EXPECT_TRUE(document.isChanged());
    EXPECT_FALSE(settings.contains("Directories", "MiravelImporting") &&
                 directory("MiravelImporting") == folder);

    prompts.files = {{folder}};
    prompts.buttons = {QMessageBox::No};
    chooseFromMenu("FileMenu", "FileMenu/LoadFromMiravel");
    EXPECT_EQ(getNumberOfCameras(document, true), 4);
    EXPECT_EQ(document.getNumberOfPointClouds(), 1);
    EXPECT_FALSE(document.isChanged());
    EXPECT_EQ(directory("MiravelImporting"), folder);
    InterfaceTest::screenshot(*window, "imports-miravel");
}

TEST_F(Imports_, ContainerFilesRememberTheirFolderAndReportTheirOwnFailure)
{
    struct Case {
        const char* action;
        const char* key;
        const char* caption;
        const char* file;
    } cases[] = {
        {"FileMenu/LoadFromQVK", "QVKImport", "Open an SDK file", "in/sdk/broken.qvk"},
        {"FileMenu/LoadFromPSZ", "PSZImport", "Open a PSZ file", "in/psz/broken.psz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const QString file = path(c.file);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("not a container");
        out.close();
        EXPECT_TRUE(directory(c.key).isEmpty());
        prompts.files = {{file}};
        chooseFromMenu("FileMenu", c.action);
        EXPECT_EQ(prompts.take(), (Lines{std::string("file ") + c.caption, "error Import failed"}));
        EXPECT_EQ(directory(c.key), QFileInfo(file).absolutePath());
        EXPECT_TRUE(isEmpty(document));
        // Cancelled: nothing asked, nothing changed.
        chooseFromMenu("FileMenu", c.action);
        EXPECT_EQ(prompts.take(), (Lines{std::string("file ") + c.caption}));
    }
}

// The open project stays while the wizard is open and after it is
// cancelled; it is given up on the way into the run, after the question.
TEST_F(Imports_, PhotosOfKnownParametersKeepTheProjectUntilTheWizardRuns)
{
    addSampleElements();
    document.setChanged(true);
    std::vector<int> buttons;
    dialogs.onExec = [&](QDialog& dialog) {
        auto* wizard = qobject_cast<ProjectWizard*>(&dialog);
        EXPECT_NE(wizard, nullptr);
        if (!wizard)
            return false;
        EXPECT_EQ(wizard->parentWidget(), window.get());
        EXPECT_TRUE(wizard->knownCameraParameters());
        EXPECT_TRUE(wizard->photos().isEmpty());
        EXPECT_EQ(wizard->currentId(), wizard->pageIds().photos);
        EXPECT_EQ(getNumberOfCameras(document, true), 4);
        for (int button : buttons) {
            prompts.buttons = {button};
            EXPECT_EQ(wizard->replaceOpenProject(), button != QMessageBox::Cancel);
        }
        return false;
    };
    // Cancelled: the project stays, and nothing was asked.
    chooseFromMenu("FileMenu", "FileMenu/LoadPhotos");
    EXPECT_EQ(prompts.take(), Lines{"dialog ProjectWizard"});
    EXPECT_EQ(getNumberOfCameras(document, true), 4);
    EXPECT_TRUE(document.isChanged());

    // On to the run: the question, and Cancel keeps the project; No gives it up.
    buttons = {QMessageBox::Cancel, QMessageBox::No};
    chooseFromMenu("FileMenu", "FileMenu/LoadPhotos");
    EXPECT_EQ(prompts.take(), (Lines{"dialog ProjectWizard", "question The workspace has been modified.",
                                     "question The workspace has been modified."}));
    EXPECT_TRUE(isEmpty(document));
    dialogs.onExec = nullptr;
}

} // namespace
