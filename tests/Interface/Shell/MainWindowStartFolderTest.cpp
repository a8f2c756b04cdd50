// Every file dialog of the window starts in one place, whichever entry
// opens it: the open project's folder, else the folder a file dialog chose
// last, else home. Qt's own dialogs, opened from the menus.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "Interface/Common/ModelLoading.h"
#include "Interface/Shell/DropHandler.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Shell/UserDialogs.h"

namespace {

// Qt's dialogs, with the message boxes recorded instead of shown.
struct QuietDialogs : UserDialogs {
    void showError(const QString& text) override { boxes << text; }
    void showWarning(const QString& text) override { boxes << text; }
    void showBox(Box, const QString& text) override { boxes << text; }
    QStringList boxes;
};

struct NoLoader : ModelLoading {
    bool openModel(const QString&) override { return true; }
    bool loadFile(const QString&) override { return true; }
    void updateRenderOptions() override {}
};

class MainWindowStartFolder_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    MainWindowStartFolder_() : oldHome(qgetenv("HOME"))
    {
        for (const char* name : {"home", "in", "proj"})
            QDir().mkpath(path(name));
        qputenv("HOME", path("home").toLocal8Bit());
        // As the application installs them.
        prompts.setFallbackFolder([this] {
            return document.filePath().isEmpty() ? QString() : QFileInfo(document.filePath()).absolutePath();
        });
        prompts.setLastFolderStore([this]() -> VeskCore::Settings* { return &settings; });
        context.setPrompts(&prompts);
        addSampleElements();
        showWindow();
        window->dropHandler().targets().modelLoader = [] { return std::unique_ptr<ModelLoading>(new NoLoader); };
        // The export dialog's OK asks for the file; the project's save
        // dialog is read and answered here.
        dialogs.onExec = [this](QDialog& dialog) {
            if (auto* save = qobject_cast<QFileDialog*>(&dialog)) {
                shown << QDir(save->directory().absolutePath()).canonicalPath();
                save->selectFile(path("proj/p.cvn"));
                return true;
            }
            if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
                buttons->button(QDialogButtonBox::Ok)->click();
            return false;
        };
    }
    ~MainWindowStartFolder_() override { qputenv("HOME", oldHome); }

    // The next Qt file dialog: its folder noted, then the file typed in
    // (accepted) or cancelled without one.
    void answerNextFileDialog(const QString& file = QString())
    {
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [this, timer, file] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            shown << QDir(dialog->directory().absolutePath()).canonicalPath();
            if (file.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(file);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        timer->start();
    }
    QString canonical(const char* name) const { return QDir(path(name)).canonicalPath(); }

    QByteArray oldHome;
    QuietDialogs prompts;
    QStringList shown;
};

} // namespace

TEST_F(MainWindowStartFolder_, EveryFileDialogStartsBesideTheProjectElseWhereOneChoseLastElseAtHome)
{
    std::ofstream(path("in/a.ply").toStdString()) << "ply\n";

    // Nothing chosen yet, no project file: home.
    answerNextFileDialog();
    chooseFromMenu("ExportMenu", "ExportMenu/DensePointCloud");
    answerNextFileDialog(path("in/a.ply"));
    chooseFromMenu("ImportMenu", "ImportMenu/PointCloud");
    ASSERT_EQ(shown, QStringList({canonical("home"), canonical("home")}));

    // The import chose from "in": the export and the project's first save
    // start there.
    shown.clear();
    answerNextFileDialog();
    chooseFromMenu("ExportMenu", "ExportMenu/DensePointCloud");
    chooseFromMenu("FileMenu", "FileMenu/SaveAs");
    EXPECT_EQ(shown, QStringList({canonical("in"), canonical("in")}));
    ASSERT_TRUE(QFileInfo::exists(path("proj/p.cvn"))) << "the project was saved";
    EXPECT_EQ(QFileInfo(document.filePath()).canonicalFilePath(), QFileInfo(path("proj/p.cvn")).canonicalFilePath());

    // With the project saved: its folder, for exports and imports alike.
    shown.clear();
    answerNextFileDialog();
    chooseFromMenu("ExportMenu", "ExportMenu/DensePointCloud");
    answerNextFileDialog();
    chooseFromMenu("ImportMenu", "ImportMenu/PointCloud");
    answerNextFileDialog();
    chooseFromMenu("FileMenu", "FileMenu/Open");
    EXPECT_EQ(shown, QStringList({canonical("proj"), canonical("proj"), canonical("proj")}));
    EXPECT_TRUE(prompts.boxes.isEmpty()) << prompts.boxes.join("\n").toStdString();
}
