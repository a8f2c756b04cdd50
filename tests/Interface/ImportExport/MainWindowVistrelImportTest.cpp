// Import > "Import photos from the Vistrel App" as a person uses it, with a
// fake phone: the projects listed in the dialog (the status colours on the
// screen), a project and folder chosen, the photos copied under their
// numbered names and handed to the new-project wizard; without a device
// the error box, and a truncated photo reported without a project.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QWindow>

#include "Interface/ImportExport/ImportFromVistrelAppDialog.h"
#include "Interface/ProjectSetup/PhotoListPage.h"
#include "Interface/Shell/ImportMenu.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "InterfaceCore/MobileImport/FakePhone.h"
#include "support/ConditionWait.h"
#include "support/PixelChecks.h"

using namespace MobileImportTest;

namespace {

// Runs the phone import from the menu against an in-memory tree of folders and files, then checks
// the prompts in their order and the photos that reach the disk. A test fills the tree, hands it
// to the menu through a device factory, and queues the destination folder. It also sets a handler
// that works the import dialog when the dialog would run. The copy may still be going on when the
// menu call returns, so each test waits for one of the known end prompts before it looks at
// results.
class Imports_Vistrel : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    Imports_Vistrel() { showWindow(); }
    ImportMenu& menu() { return *static_cast<ImportMenu*>(window->menu(MainWindow::ImportMenuId)); }
    // The factory holds a share of the tree, which therefore lives as long as the menu keeps the
    // factory. Each call makes a new manager over the same tree. It must be set before the menu
    // entry is chosen.
    void usePhone(std::shared_ptr<PhoneTree> tree)
    {
        menu().setPortableDevices([tree] { return std::make_unique<FakePhoneManager>(tree, L"SM-G960F"); });
    }
    // A JPEG of 32 x 24 in a grey of its own.
    static std::string realPhoto(int i)
    {
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(QColor(40 * i, 40 * i, 40 * i));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        return bytes.toStdString();
    }
    // The project folder with its metadata and photos.
    static void addProject(PhoneTree& tree, const std::string& name, int photos)
    {
        const std::wstring folder = tree.add(L"DEVICE", L"Vistrel_" + QString::fromStdString(name).toStdWString());
        tree.add(folder, L"metadata.vtq", vistrelMetadata(name));
        for (int i = 1; i <= photos; ++i)
            tree.add(folder, L"IMG_000" + std::to_wstring(i) + L".jpg", realPhoto(i));
    }
    // True once the wizard, the copy warning or the missing-device error has been recorded. It
    // reads the prompts without taking them, so a test that imports twice must call prompts.take()
    // in between, or the line from the first import would end the second wait at once.
    bool importEnded() const
    {
        return std::find_if(prompts.lines.begin(), prompts.lines.end(), [](const std::string& line) {
                   return line.rfind("dialog ProjectWizard", 0) == 0 || line.rfind("warning Error during copy", 0) == 0 ||
                          line.rfind("error No compatible device", 0) == 0;
               }) != prompts.lines.end();
    }
};

} // namespace

TEST_F(Imports_Vistrel, ChosenProjectsPhotosStartANewProject)
{
    auto tree = std::make_shared<PhoneTree>();
    // Added first, so it is expected in row 0, the row clicked below.
    addProject(*tree, "Roof", 3);
    addProject(*tree, "Facade", 2);
    usePhone(tree);
    const QString folder = path("imported");
    ASSERT_TRUE(QDir().mkpath(folder));
    prompts.files = {{folder}};
    QStringList wizardPhotos;
    // Called for the import dialog and later for the wizard. The wizard's photo list is read while
    // it exists, and false then cancels it, so no project is made. Any other dialog is cancelled
    // too.
    dialogs.onExec = [&](QDialog& shown) {
        if (auto* wizard = qobject_cast<ProjectWizard*>(&shown)) {
            if (auto* page = wizard->findChild<PhotoListPage*>())
                wizardPhotos = page->photoPaths();
            return false;
        }
        auto* dialog = qobject_cast<ImportFromVistrelAppDialog*>(&shown);
        if (!dialog)
            return false;
        // The handler runs in place of the dialog's own loop, so the dialog has to be shown here.
        // Mouse clicks and the screenshot need a window that is really on the screen.
        dialog->show();
        EXPECT_TRUE(VeskTest::processEventsUntil(
            [&] { return dialog->windowHandle() && dialog->windowHandle()->isExposed(); }));
        QTableWidget* table = dialog->projectTable();
        EXPECT_EQ(table->rowCount(), 2);
        const QImage shot = InterfaceTest::screenshot(*dialog, "vistrel-projects");
        const VeskTest::Picture picture = VeskTest::Picture::madeByTheAction(shot);
        EXPECT_GT(VeskTest::countNear(picture, shot.rect(), QColor(0, 255, 0), 60), 20)
            << "the green Complete and Yes cells";
        // Ok without a row: the message, and the dialog stays.
        QTest::mouseClick(dialog->buttonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible());
        // The item's rectangle is in viewport coordinates, so the click goes to the viewport and
        // not to the table around it.
        const QRect cell = table->visualItemRect(table->item(0, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseClick(dialog->findChild<QPushButton*>("Browse"), Qt::LeftButton);
        QTest::mouseClick(dialog->buttonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        // Passes on what the clicks achieved. If the second Ok were refused, the import would
        // count as cancelled and no wizard would follow.
        return dialog->result() == QDialog::Accepted;
    };
    chooseFromMenu("ImportMenu", "ImportMenu/VistrelApp");
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return importEnded(); }));
    // The order matters: the error belongs to the first Ok, the folder question to Browse, and the
    // wizard comes only after the copy.
    EXPECT_EQ(prompts.take(), (std::vector<std::string>{"dialog ImportFromVistrelAppDialog",
                                                        "error Please select a valid input project and a valid "
                                                        "import folder.",
                                                        "folder Select pictures folder", "dialog ProjectWizard"}));
    ASSERT_EQ(wizardPhotos.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The photos lie in a subfolder named after the project, since the option for it was left
        // as it was, and are renumbered from 0001 under the project name.
        EXPECT_EQ(QFileInfo(wizardPhotos[i]).absoluteFilePath(),
                  QDir(folder).filePath(QString("Roof/Roof - 000%1.jpg").arg(i + 1)));
        QFile photo(wizardPhotos[i]);
        ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
        // Equal bytes show that nothing was encoded again, and the different greys show that the
        // order was kept.
        EXPECT_EQ(photo.readAll().toStdString(), realPhoto(i + 1));
    }
}

TEST_F(Imports_Vistrel, NoDeviceOrATruncatedPhotoIsReported)
{
    chooseFromMenu("ImportMenu", "ImportMenu/VistrelApp");
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return importEnded(); }));
    // No phone has been set yet, so the search finds nothing and no dialog opens. Taking the line
    // also clears the way for the second wait.
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"error No compatible device was found, or it holds no project. "
                                                       "The log says which."});

    auto tree = std::make_shared<PhoneTree>();
    addProject(*tree, "Roof", 2);
    // The phone lists more bytes than the second photo holds.
    for (auto& [id, object] : tree->objects)
        if (object.name == L"IMG_0002.jpg")
            object.listedSize = static_cast<long long>(object.bytes.size()) * 2;
    usePhone(tree);
    const QString folder = path("imported");
    ASSERT_TRUE(QDir().mkpath(folder));
    prompts.files = {{folder}};
    dialogs.onExec = [&](QDialog& shown) {
        auto* dialog = qobject_cast<ImportFromVistrelAppDialog*>(&shown);
        if (!dialog)
            return false;
        // Without a project folder the photos go straight into the chosen one, where the final
        // listing looks for them.
        dialog->createProjectFolderCheck()->setChecked(false);
        dialog->projectTable()->setCurrentCell(0, 0);
        // Emits the button's signal directly, as the dialog is not on the screen here; the folder
        // line expected below shows that this is enough to ask for it.
        dialog->findChild<QPushButton*>("Browse")->pressed();
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        return dialog->result() == QDialog::Accepted;
    };
    chooseFromMenu("ImportMenu", "ImportMenu/VistrelApp");
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return importEnded(); }));
    // The warning takes the place of the wizard: a copy that fails part-way starts no project,
    // even though one photo arrived.
    EXPECT_EQ(prompts.take(), (std::vector<std::string>{"dialog ImportFromVistrelAppDialog",
                                                        "folder Select pictures folder",
                                                        "warning Error during copy. Please make sure the device is "
                                                        "connected and you have the proper read/write permission."}));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"Roof - 0001.jpg"}) << "no partial photo stays";
}

// A device layer that throws while the phone is searched: the error box,
// and the window goes on.
TEST_F(Imports_Vistrel, ASearchThatThrowsIsReportedAsNoDevice)
{
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // void and not fit the factory.
    menu().setPortableDevices([]() -> std::unique_ptr<PortableDeviceManager> {
        throw std::runtime_error("the phone went away");
    });
    chooseFromMenu("ImportMenu", "ImportMenu/VistrelApp");
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return importEnded(); }));
    // The same text as for a missing phone: the exception becomes an ordinary error box and does
    // not leave the import.
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"error No compatible device was found, or it holds no project. "
                                                       "The log says which."});
    EXPECT_TRUE(window->isVisible());
}
