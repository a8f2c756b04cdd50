// The file choosers of the Qt prompts: where they start, and a typed list of
// names longer than Qt's name field keeps by default.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include "Interface/Shell/UserDialogs.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/StartFolder.h"
#include "InterfaceSettings/SettingsQt.h"

namespace {

// Runs f on the next file dialog once it is up.
void whenFileDialogShows(std::function<void(QFileDialog&)> f)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            f(*dialog);
        }
    });
    timer->start();
}

TEST(UserDialogsFiles, ALongTypedListOfNamesKeepsEveryName)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    QString typed;
    const int count = 300;
    for (int i = 0; i < count; ++i) {
        const QString name = QString("IMG_%1_%2.jpg").arg(i, 4, 10, QChar('0')).arg(QString(120, 'x'));
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        typed += "\"" + name + "\" ";
    }
    ASSERT_GT(typed.size(), 32767);
    whenFileDialogShows([&](QFileDialog& dialog) {
        auto* names = dialog.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(names, nullptr);
        names->setText(typed);
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    UserDialogs dialogs;
    const QStringList chosen = dialogs.chooseFiles("Photos", dir.path(), "Images (*.jpg)");
    EXPECT_EQ(chosen.size(), count);
}

TEST(UserDialogsFiles, ADialogStartsAtTheGivenFolderElseBesideTheProjectOrAtHome)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    const QString home = QDir::homePath();
    struct Case {
        QString given;
        QString expected;
    } cases[] = {
        {"c:\\", home},
        {"", home},
        {"/no/such/folder", home},
        {dir.path(), dir.path()},
        // A name in an existing folder (a file to be made) opens there.
        {dir.path() + "/gone", dir.path()},
    };
    UserDialogs dialogs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        QString shown;
        whenFileDialogShows([&](QFileDialog& dialog) {
            shown = dialog.directory().absolutePath();
            dialog.reject();
        });
        EXPECT_TRUE(dialogs.chooseFiles("Photos", c.given, "Images (*.jpg)").isEmpty());
        EXPECT_EQ(QDir(shown).canonicalPath().toStdString(), QDir(c.expected).canonicalPath().toStdString());
    }
    // A file in an existing folder is kept as the selection, a bare name
    // goes into the home folder.
    EXPECT_EQ(usableStartPath(dir.path() + "/new.cvn"), dir.path() + "/new.cvn");
    EXPECT_EQ(usableStartPath("shot.png"), QDir::home().filePath("shot.png"));
    EXPECT_EQ(usableStartPath("/no/such/folder/shot.png"), home);

    // With the open project's folder, that folder in place of home.
    QTemporaryDir project;
    dialogs.setFallbackFolder([&] { return project.path(); });
    for (const QString& given : {QString(), QString("/no/such/folder"), QString("c:\\")}) {
        SCOPED_TRACE(given.toStdString());
        QString shown;
        whenFileDialogShows([&](QFileDialog& dialog) {
            shown = dialog.directory().absolutePath();
            dialog.reject();
        });
        EXPECT_TRUE(dialogs.chooseFiles("Photos", given, "Images (*.jpg)").isEmpty());
        EXPECT_EQ(QDir(shown).canonicalPath().toStdString(), QDir(project.path()).canonicalPath().toStdString());
    }
    EXPECT_EQ(usableStartPath("shot.png", project.path()), QDir(project.path()).filePath("shot.png"));
    EXPECT_EQ(usableStartPath("", "/no/such/project/folder"), home);
}

// The one start path: the project's folder, else the folder chosen last,
// else the given one, else home; a given file name goes along.
TEST(UserDialogsFiles, TheStartPathPrefersTheProjectThenTheLastChoiceThenTheGivenFolder)
{
    QTemporaryDir dir;
    for (const char* name : {"project", "last", "given"})
        ASSERT_TRUE(QDir(dir.path()).mkpath(name));
    const QString project = dir.filePath("project"), last = dir.filePath("last"), given = dir.filePath("given");
    SettingsQt settings{false, true};
    struct Case {
        const char* name;
        QString given, projectFolder;
        bool remembered;
        QString expected;
    } cases[] = {
        {"nothing known", QString(), QString(), false, QDir::homePath()},
        {"a given folder alone", given, QString(), false, given},
        {"the last choice over the given folder", given, QString(), true, last},
        {"the project over both", given, project, true, project},
        {"a project folder since removed", given, dir.filePath("gone"), true, last},
        {"a file name kept", given + "/cloud.ply", project, true, project + "/cloud.ply"},
        {"a bare name kept", "shot.png", QString(), true, last + "/shot.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setValue("Directories", "LastUsed", std::string());
        if (c.remembered)
            rememberDialogFolder(&settings, last + "/chosen.ply");
        EXPECT_EQ(dialogStartPath(c.given, c.projectFolder, &settings).toStdString(), c.expected.toStdString());
    }
    // A folder chosen is kept as itself.
    rememberDialogFolder(&settings, given);
    EXPECT_EQ(dialogStartPath(QString(), QString(), &settings), given);
}

// A folder chosen and then refused by its caller is not where the next
// dialog starts: the folder used before comes back, unless another choice
// came since.
TEST(UserDialogsFiles, ARefusedFolderIsNotKeptAsTheLastOne)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    for (const char* name : {"before", "refused", "later"})
        ASSERT_TRUE(QDir(dir.path()).mkpath(name));
    SettingsQt settings{false, true};
    UserDialogs dialogs;
    dialogs.setLastFolderStore([&] { return &settings; });
    auto choose = [&](const char* name) {
        const QString folder = dir.filePath(name);
        whenFileDialogShows([folder](QFileDialog& dialog) {
            dialog.setDirectory(folder);
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        EXPECT_EQ(QDir(dialogs.chooseFolder("Folder", QString())).canonicalPath(), QDir(folder).canonicalPath());
    };
    auto last = [&] { return QDir(QString::fromStdString(lastDialogFolder(&settings))).canonicalPath(); };
    choose("before");
    choose("refused");
    EXPECT_EQ(last(), QDir(dir.filePath("refused")).canonicalPath());
    dialogs.refuseLastChoice();
    EXPECT_EQ(last(), QDir(dir.filePath("before")).canonicalPath());
    EXPECT_EQ(QDir(dialogStartPath(QString(), QString(), &settings)).canonicalPath(), last());
    // Refused twice: still the one before.
    dialogs.refuseLastChoice();
    EXPECT_EQ(last(), QDir(dir.filePath("before")).canonicalPath());
    choose("later");
    dialogs.refuseLastChoice();
    EXPECT_EQ(last(), QDir(dir.filePath("before")).canonicalPath());
}

} // namespace
