// The application's file dialog (its check box and the side bar kept in
// the settings), the file selection box, and the wait on a future that
// keeps the interface painting while user input waits.
#include <atomic>
#include <chrono>
#include <thread>

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "Interface/Common/FileDialog.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "Interface/Common/FileSelectionGroupBox.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WaitForFuture.h"
#include "support/ConditionWait.h"

namespace {

QStringList localFiles(const QList<QUrl>& urls)
{
    QStringList files;
    for (const QUrl& url : urls)
        files << (url.toLocalFile().isEmpty() ? url.toString() : url.toLocalFile());
    return files;
}

// The desktop and documents folders the dialog appends, where they exist.
QStringList userFolders()
{
    QStringList folders;
    for (auto place : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation}) {
        const QString found = QStandardPaths::locate(place, QString(), QStandardPaths::LocateDirectory);
        if (!found.isEmpty())
            folders << QUrl::fromLocalFile(found).toLocalFile();
    }
    return folders;
}

} // namespace

TEST(FileDialog, CheckBoxAndTheSideBarKeptInTheSettings)
{
    InterfaceTest::ensureApplication();
    FileDialog plain;
    EXPECT_TRUE(plain.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(plain.saveImagesAsPathsBox()->text(), "Save Images as Paths");
    EXPECT_FALSE(plain.saveImagesAsPaths());
    plain.setSaveImagesAsPaths(true);
    EXPECT_TRUE(plain.saveImagesAsPathsBox()->isChecked());

    QTemporaryDir dir;
    SettingsQt settings(false, true);
    RecordingPrompts prompts;
    ApplicationContext context(&settings, nullptr, &prompts);
    RecordingDialogRunner dialogs{context, prompts.lines};
    ASSERT_FALSE(settings.contains("Application", "FileDialogUrls"));

    // First use: Qt's side bar plus the user's folders; the user adds a
    // folder and cancels. The list is stored all the same.
    QStringList shown;
    dialogs.onExec = [&](QDialog& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        shown = localFiles(files.sidebarUrls());
        EXPECT_EQ(files.fileMode(), QFileDialog::ExistingFile);
        EXPECT_TRUE(files.testOption(QFileDialog::DontUseNativeDialog));
        QList<QUrl> urls = files.sidebarUrls();
        urls << QUrl::fromLocalFile(dir.path());
        files.setSidebarUrls(urls);
        return false;
    };
    QFileDialog defaults;
    const QStringList expected = localFiles(defaults.sidebarUrls()) + userFolders();
    EXPECT_TRUE(FileDialog::getOpenFileName(context, nullptr, "Open", dir.path(), "Any (*)").isEmpty());
    EXPECT_EQ(shown, expected);
    const QStringList stored = settings.getStringList("Application", "FileDialogUrls");
    EXPECT_EQ(stored, expected + QStringList{dir.path()});

    // The next run starts from the stored folders; choosing a file returns it.
    const QString chosen = QDir(dir.path()).absoluteFilePath("project.cvn");
    InterfaceTest::touch(chosen);
    dialogs.onExec = [&](QDialog& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        shown = localFiles(files.sidebarUrls());
        files.selectFile(chosen);
        return true;
    };
    EXPECT_EQ(FileDialog::getOpenFileName(context, nullptr, "Open", dir.path(), "Any (*)"), chosen);
    EXPECT_TRUE(shown.contains(dir.path()));
    EXPECT_EQ(shown.removeDuplicates(), 0) << shown.join(", ").toStdString();
    EXPECT_EQ(settings.getStringList("Application", "FileDialogUrls"), stored);
}

namespace {

// Records the folder each file choice starts in.
class FolderPrompts : public RecordingPrompts {
public:
    QString chooseFile(const QString& caption, const QString& folder, const QString& filter) override
    {
        folders << folder;
        filters << filter;
        return RecordingPrompts::chooseFile(caption, folder, filter);
    }
    QStringList folders, filters;
};

} // namespace

TEST(FileSelectionGroupBox, AChosenFileFillsTheFieldAndItsFolderIsRemembered)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("calibrations"));
    const QString file = QDir(dir.path()).absoluteFilePath("calibrations/camera.xml");
    InterfaceTest::touch(file);
    SettingsQt settings(false, true);
    FolderPrompts prompts;
    ApplicationContext context(&settings, nullptr, &prompts);
    RecordingDialogRunner dialogs{context, prompts.lines};
    FileSelectionGroupBox box(context);
    QStringList emitted;
    QObject::connect(&box, &FileSelectionGroupBox::fileChanged, [&] { emitted << "changed"; });
    QObject::connect(&box, &FileSelectionGroupBox::fileSelected, [&](QString name) { emitted << "selected " + name; });
    auto* browse = box.findChild<QPushButton*>("browseButton");
    ASSERT_TRUE(browse);
    EXPECT_EQ(browse->text(), "...");

    // Cancelled: nothing changes.
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_TRUE(box.fileName().isEmpty());
    EXPECT_TRUE(emitted.isEmpty());

    prompts.files.push_back({file});
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(box.fileName(), file);
    EXPECT_EQ(emitted, (QStringList{"changed", "selected " + file}));
    EXPECT_EQ(QString::fromStdString(settings.getString("Directories", "Imports")), QFileInfo(file).absolutePath());

    // The next browse starts there; a typed file that does not exist is
    // reported but not remembered.
    box.setFilter("Text (*.txt)");
    prompts.files.push_back({QDir(dir.path()).absoluteFilePath("typed.txt")});
    QTest::mouseClick(browse, Qt::LeftButton);
    ASSERT_EQ(prompts.folders.size(), 3);
    EXPECT_EQ(prompts.folders[0], "");
    EXPECT_EQ(prompts.folders[2], QFileInfo(file).absolutePath());
    EXPECT_EQ(prompts.filters[0], "Xml (*.xml)");
    EXPECT_EQ(prompts.filters[2], "Text (*.txt)");
    EXPECT_EQ(box.fileName(), QDir(dir.path()).absoluteFilePath("typed.txt"));
    EXPECT_EQ(QString::fromStdString(settings.getString("Directories", "Imports")), QFileInfo(file).absolutePath());
    EXPECT_EQ(prompts.take().front(), "file Select File");
}

namespace {

class CountingWidget : public QWidget {
public:
    int paints = 0;
    int keys = 0;
    // Set when the window takes the width `marker`, with the keys it had
    // been given by then.
    int marker = -1;
    std::atomic<bool> markerSeen{false};
    int keysAtMarker = -1;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void resizeEvent(QResizeEvent* event) override
    {
        if (event->size().width() == marker && !markerSeen) {
            keysAtMarker = keys;
            markerSeen = true;
        }
    }
};

} // namespace

TEST(WaitForFuture, PaintsAndRunsQueuedCallsWhileWaiting)
{
    InterfaceTest::ensureApplication();
    // Work that is done at once returns at once.
    EXPECT_TRUE(waitForJob([] {}).succeeded());

    CountingWidget widget;
    widget.resize(100, 80);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return widget.paints > 0; }));
    VeskTest::processPendingEvents();
    const int paintsBefore = widget.paints;
    std::atomic<bool> release{false};
    bool queuedRan = false;
    QTimer::singleShot(30, &widget, [&] {
        widget.update();
        QMetaObject::invokeMethod(
            &widget,
            [&] {
                queuedRan = true;
                QTimer::singleShot(100, [&] { release = true; });
            },
            Qt::QueuedConnection);
    });
    EXPECT_TRUE(waitForJob([&] {
                    while (!release)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }).succeeded());
    EXPECT_TRUE(queuedRan);
    EXPECT_GT(widget.paints, paintsBefore);
}

TEST(WaitForFuture, UserInputWaitsUntilTheWorkIsDone)
{
    InterfaceTest::ensureApplication();
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server (runs under Xvfb as Interface.WaitUnderXvfb)";
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    CountingWidget widget;
    widget.setFocusPolicy(Qt::StrongFocus);
    widget.resize(100, 80);
    widget.show();
    widget.activateWindow();
    widget.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return widget.hasFocus(); }));

    // A key typed on the window while the work runs, then the window
    // resized by the same client: the server sends the resize after the
    // key, so when the wait has handled the resize (not user input) the key
    // has reached the program and been held back. The work ends only then.
    widget.marker = 137;
    QProcess typing;
    const QString id = QString::number(widget.winId());
    QTimer::singleShot(0, &widget, [&] {
        typing.start("xdotool", {"key", "--window", id, "a", "windowsize", id, "137", "80"});
    });
    // Bounded, so that a resize that never comes fails instead of hanging.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    EXPECT_TRUE(waitForJob([&] {
                    while (!widget.markerSeen && std::chrono::steady_clock::now() < limit)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }).succeeded());
    ASSERT_TRUE(widget.markerSeen) << "the resize never reached the window";
    ASSERT_TRUE(typing.state() == QProcess::NotRunning || typing.waitForFinished(10000));
    EXPECT_EQ(typing.exitCode(), 0);
    EXPECT_EQ(widget.keysAtMarker, 0) << "a key was delivered during the wait";
    EXPECT_EQ(widget.keys, 0);
    // Delivered once the wait is over.
    EXPECT_TRUE(VeskTest::processEventsUntil([&] { return widget.keys > 0; }));
    VeskTest::processPendingEvents();
    EXPECT_EQ(widget.keys, 1);
}
