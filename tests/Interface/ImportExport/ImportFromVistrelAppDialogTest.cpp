// The mobile-app import dialog without a screen: Ok checks the choice, and
// photos already in the target folder are overwritten only after a Yes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include "Interface/ImportExport/ImportFromVistrelAppDialog.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/MobileImport/FakePhone.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "support/ConditionWait.h"
#include "support/TempFolder.h"

using namespace MobileImportTest;

// Runs the real dialog against a fake phone that holds one project with two photos, while queued
// answers play the user. Settings, target folder, phone tree and the onExec callback are all
// prepared first, because the clicks happen while run() has the dialog open. The callback presses
// Ok once for each state of the choice and keeps the prompt log. The transfer is then awaited
// through the event loop before the received files are compared.
TEST(ImportFromVistrelAppDialog, OkChecksTheChoiceAndAsksBeforeOverwriting)
{
    InterfaceTest::ensureApplication();
    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    ApplicationContext context{&settings, nullptr, &prompts, nullptr};
    // The runner writes into the same list as the prompts, so dialogs, errors and questions appear
    // in one sequence and their order can be compared.
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
    VeskTest::TempFolder dir("vistrel-dialog");
    const QString folder = QString::fromStdString(dir.dir().string());
    ASSERT_TRUE(QDir().mkpath(folder + "/Roof"));
    // Only the second photo exists beforehand, as an empty file; one clash out of two photos is
    // enough for the question.
    QFile existing(folder + "/Roof/Roof - 0002.jpg");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    auto tree = std::make_shared<PhoneTree>();
    const std::wstring project = tree->add(L"DEVICE", L"Vistrel");
    tree->add(project, L"metadata.vtq", vistrelMetadata("Roof"));
    tree->add(project, L"IMG_0001.jpg", vistrelPhoto(1));
    tree->add(project, L"IMG_0002.jpg", vistrelPhoto(2));
    ImportFromVistrelAppDialog dialog(InterfaceServices(document),
                                      [tree] { return std::make_unique<FakePhoneManager>(tree, L"NEXUS 7"); });
    // This text stays if the callback is never called, which an empty list could not tell from a
    // transfer without files.
    QStringList received{"not called"};
    dialog.setTransferFinished([&](const QStringList& files) { received = files; });
    bool ended = false;
    QObject::connect(&dialog, &ImportFromVistrelAppDialog::ended, [&] { ended = true; });

    std::vector<std::string> said;
    dialogs.onExec = [&](QDialog&) {
        QPushButton* ok = dialog.buttonBox()->button(QDialogButtonBox::Ok);
        // Neither project nor folder is chosen yet: the first of the two equal error lines.
        ok->click();
        dialog.projectTable()->setCurrentCell(0, 0);
        // Now a project is selected but no folder, which gives the second error line.
        ok->click();
        // The folder answer has to be queued before the button's signal is emitted, as the handler
        // asks for it at once.
        prompts.files = {{folder}};
        dialog.findChild<QPushButton*>("Browse")->pressed();
        EXPECT_EQ(dialog.folderEdit()->text(), folder);
        prompts.buttons = {QMessageBox::No};
        ok->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << "No keeps the dialog open";
        // Without the project folder no target exists yet: no question.
        dialog.createProjectFolderCheck()->setChecked(false);
        ok->click();
        // The log is taken here, so the comparison covers what was said up to the accepted Ok and
        // nothing from later.
        said = prompts.take();
        return dialog.result() == QDialog::Accepted;
    };
    dialog.run();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return ended; }));
    EXPECT_EQ(said, (std::vector<std::string>{
                        "dialog ImportFromVistrelAppDialog",
                        "error Please select a valid input project and a valid import folder.",
                        "error Please select a valid input project and a valid import folder.",
                        "folder Select pictures folder",
                        "question It looks like you already extracted pictures from this project in this directory. "
                        "Some files might be overwritten. Continue?"}));
    // Both photos lie directly in the chosen folder, without "Roof/", because the project folder
    // box was cleared.
    EXPECT_EQ(received, (QStringList{folder + "/Roof - 0001.jpg", folder + "/Roof - 0002.jpg"}));
    EXPECT_EQ(dialog.transferredFiles(), received);
}
