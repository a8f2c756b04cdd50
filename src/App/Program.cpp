/*
 * Runs the desktop program from its arguments to the end of the event loop. runProgram first deals
 * with the runs that end by themselves, then checks OpenGL, builds the Application and checks its
 * folders, and only then shows the main window. After that it either restores an orphaned autosave
 * or opens the files of the command line, by way of the model loader, the project import or the
 * document. Much of the order is binding: toolkit attributes and environment variables must be set
 * before the Application exists, and settings may be used only once folderProblem has found them
 * present. Messages for the user go to the terminal and the log through tell, and in many cases to
 * a box as well.
 */
#include "App/Program.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTime>

// Must stand before CImg.h, which reads it while being included; 0 builds CImg without its display
// windows.
#define cimg_display 0
#include <CImg.h>

#include "App/CommandLine.h"
#include "Interface/Shell/Application.h"
#include "InterfaceCore/ApplicationInfo.h"
#include "Interface/Shell/CrashReportDialog.h"
#include "Interface/Shell/GlxOpenGLProbe.h"
#include "Interface/Shell/OpenGLProbe.h"
#include "Interface/Shell/RuntimeLibraries.h"
#include "Interface/Shell/Splash.h"
#include "Interface/Common/DialogRunner.h"
#include "Interface/Shell/UserDialogs.h"
#include "Workspace/UserPrompts.h"
#include "InterfaceSettings/DefaultSettingsRestore.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Platform/PrivateFolder.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ObjectSystems/InitTerm.h"
#include "VeskCore/Threads/Threads.h"
#include "VeskIO/MeshReader.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"

#include "Interface/ImportExport/ModelLoader.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/ModelLoaderTarget.h"
#include "Workspace/ProjectImport.h"

namespace {

// Takes the bytes as UTF-8, whatever the locale is.
QString nativeText(const std::string& text) { return QString::fromUtf8(text.c_str()); }

// The suffix comes without a dot and already in lower case: only the list's side is lowered here.
bool isModelFile(const QString& suffix)
{
    for (const std::string& s : VeskIO::MeshReader::supportedExtensions())
        if (suffix == QString::fromStdString(s).toLower())
            return true;
    return false;
}

// A line for the terminal and the user's log.
void tell(const QString& line)
{
    std::cerr << line.toStdString() << std::endl;
    VeskCore::logLine(line.toStdString());
}

// The file's canonical path; empty (and said, also in a box) when it is no
// file.
QString existingFile(UserPrompts& prompts, const QString& path)
{
    // QFileInfo follows symbolic links, so a link to a file passes and its target's path is
    // returned. Callers that choose by suffix therefore see the target's name: a link "scan" to
    // "scan.ply" has the suffix "ply". A link whose target is gone is reported as not existing.
    const QFileInfo info(path);
    if (info.isFile())
        return info.canonicalFilePath();
    const QString text = info.exists() ? QObject::tr("Not opened: %1 is not a file.").arg(path)
                                       : QObject::tr("Not opened: %1 does not exist.").arg(path);
    tell(text);
    prompts.showBox(UserPrompts::Box::Warning, text);
    return {};
}

// The first model opens as the new project and the further model files
// join it, all through one loader (one answer to its questions, one shift
// of far coordinates); a file that is no model is named and left.
void openModels(Application& app, UserPrompts& prompts, const QString& first, const QStringList& further)
{
    // Dereferences the main window, so the caller must have checked that there is one, as
    // openArguments does. The first path is already canonical, while the further ones are still as
    // typed and are checked one by one below.
    const std::unique_ptr<ModelLoader> loader = makeModelLoader(*app.mainWindow());
    if (!loader->openModel(first)) {
        for (const QString& path : further)
            tell(QObject::tr("Not opened: %1; the first model did not open.").arg(path));
        return;
    }
    for (const QString& path : further) {
        const QString file = existingFile(prompts, path);
        if (file.isEmpty())
            continue;
        if (!isModelFile(QFileInfo(file).suffix().toLower()))
            tell(QObject::tr("Not opened: %1 is not a model file; only models join a model's project.").arg(path));
        else
            loader->loadFile(file, false);
    }
    // Called once after the last file, also when none of the further files joined.
    loader->updateRenderOptions();
}

// paths must not be empty, because first() is taken without a check. The first file decides the
// route: a model takes the others along, while with a project or an import the others are only
// named as not opened.
void openArguments(Application& app, UserPrompts& prompts, const QStringList& paths)
{
    const QString path = existingFile(prompts, paths.first());
    const QStringList further = paths.mid(1);
    if (!path.isEmpty() && isModelFile(QFileInfo(path).suffix().toLower()) && app.mainWindow()) {
        openModels(app, prompts, path, further);
        return;
    }
    // The reason depends on whether the first file was missing or is merely of a kind that others
    // can't join. This comes before the return below, so the further files are accounted for in
    // both cases.
    for (const QString& other : further)
        tell(path.isEmpty() ? QObject::tr("Not opened: %1; the first file did not open.").arg(other)
                            : QObject::tr("Not opened: %1; further files join only a model's project.").arg(other));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().toLower() == "qvk") {
        ProjectImport(*app.workspaceDocument()).fromQVK(path);
        return;
    }
    // Whatever is neither a model nor a .qvk file is treated as a project; its suffix isn't
    // checked here.
    app.workspaceDocument()->load(path, true);
}

// The previous session's autosave is opened where it lies and then becomes
// this instance's own autosave: a second crash offers it again, and closing
// the project without saving removes it. The restored project has the name
// of the file it was last saved to (none for one never saved) and counts as
// changed until the user saves or discards it.
bool restoreSession(Application& app, const QString& orphan)
{
    // Nothing has been moved or deleted at this point, so after a failed load the autosave and its
    // name file are still in place.
    if (!app.workspaceDocument()->load(orphan, false))
        return false;
    // askSessionRestore has read the same file for its question but left it there for this step.
    // Now it is read a last time and removed.
    QFile nameFile(Application::autosaveNamePath(orphan));
    if (nameFile.open(QIODevice::ReadOnly)) {
        const QString name = QString::fromUtf8(nameFile.readAll()).trimmed();
        nameFile.close();
        nameFile.remove();
        if (!name.isEmpty())
            app.workspaceDocument()->nameRestoredProject(name);
    }
    const QString own = app.autosaveFilePath();
    // When both paths are the same file there is nothing to move, and going on would delete the
    // autosave that has just been opened.
    if (own.isEmpty() || QFileInfo(orphan) == QFileInfo(own))
        return true;
    // The open project file reads on from the same file after the move.
    QFile::remove(own);
    // QFile::rename doesn't overwrite, which is why the target is removed first. Copying is tried
    // only if renaming fails, and the source is then deleted; after a successful rename that
    // deletion finds nothing. If both fail, the orphan stays where it is and the session still
    // counts as restored, since the project is already open.
    if (!QFile::rename(orphan, own) && !QFile::copy(orphan, own))
        VeskCore::logLine("Cannot move the autosave ", orphan.toStdString(), " to ", own.toStdString());
    else
        QFile::remove(orphan);
    return true;
}

} // namespace

// Returns the text of the first problem found, or an empty string if the start can go on. The
// settings come first because the temporary folder's path is read from them.
QString folderProblem(const Application& application)
{
    const QString name = QCoreApplication::applicationName();
    if (!application.settings())
        return QObject::tr("%1 cannot start: its settings could not be read.").arg(name);
    const SettingsQt& settings = *application.settings();
    // A missing key gives an empty path, which then fails in the same way as a folder that doesn't
    // exist.
    const QString temp =
        settings.contains("Workspace", "TempPath") ? nativeText(settings.getString("Workspace", "TempPath")) : QString();
    if (temp.isEmpty() || !QFileInfo(temp).isDir()) {
        // Prefers the application's own reason and falls back to the bare path, so the message
        // names something concrete whenever either is known.
        const QString why = application.temporaryFolderProblem();
        return QObject::tr("%1 cannot start: it cannot make its temporary folder.\n\n%2")
            .arg(name, why.isEmpty() ? temp : why);
    }
    const std::string log = application.logFolder();
    if (!QFileInfo(nativeText(log)).isDir()) {
        // Called for its error text; if it returns none, the folder's path is shown instead.
        std::string why = Platform::PrivateFolder::makePath(log);
        if (why.empty())
            why = log;
        return QObject::tr("%1 cannot start: it cannot make its log folder.\n\n%2").arg(name, nativeText(why));
    }
    return {};
}

// Reads the name file without removing it, because restoreSession needs it after a yes. If it is
// missing or blank, the question says that the project was never saved.
bool askSessionRestore(UserPrompts& prompts, const QString& autosave)
{
    QString project;
    QFile nameFile(Application::autosaveNamePath(autosave));
    if (nameFile.open(QIODevice::ReadOnly))
        project = QString::fromUtf8(nameFile.readAll()).trimmed();
    const QString which = project.isEmpty() ? QObject::tr("It had a project that was never saved.")
                                            : QObject::tr("It had the project %1 open.").arg(project);
    return prompts.askYesNo(QObject::tr("Session Restore"),
                            QObject::tr("The previous session was terminated unexpectedly.") + " " + which + " " +
                                QObject::tr("Do you want to restore your previous session?"));
}

// Expects the dump's path as argv[2] and option pairs from argv[3] on. It has its own
// QApplication, as the process that shows the report does nothing else, and it returns 1 in every
// case.
int runCrashReport(int argc, char** argv, int autoCloseMs)
{
    QApplication app(argc, argv);
    ApplicationInfo::identify();
    const QString dump = argc > 2 ? QString::fromUtf8(argv[2]) : QString();
    const QString text = CrashReportDialog::readDump(dump);
    QString code;
    QStringList stack;
    // The dump is read line by line: "signal: 11" yields "11", the prefix being 8 characters long,
    // and the lines between "stack:" and "log:" are collected as frames.
    bool inStack = false;
    for (const QString& line : text.split('\n')) {
        if (line.startsWith("signal: "))
            code = line.mid(8);
        else if (line == "stack:")
            inStack = true;
        else if (line == "log:")
            inStack = false;
        else if (inStack)
            stack << line;
    }
    // The crash's lines go at the end of the newest log file, the crashed
    // run's, which is only appended to.
    QDir logs(QString::fromStdString(Application::makeLogFolder()));
    // QDir::Time sorts the newest first, so files.first() is the log written to last.
    const QStringList files = logs.entryList({"Log_*.txt"}, QDir::Files, QDir::Time);
    if (!files.isEmpty()) {
        QFile log(logs.filePath(files.first()));
        if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
            const QByteArray stamp = "[" + QTime::currentTime().toString("HH:mm:ss").toUtf8() + "] ";
            log.write(stamp + "Unhandled exception. Code: " + code.toUtf8() + "\n");
            log.write(stamp + "Dump file saved to " + dump.toUtf8() + "\n");
            for (const QString& frame : stack)
                log.write(stamp + frame.toUtf8() + "\n");
        }
    }
    std::cerr << "Unhandled exception. Code: " << code.toStdString() << "\n"
              << "Dump file saved to " << dump.toStdString() << std::endl;
    CrashReportDialog::Setup setup;
    setup.dumpPath = dump;
    setup.logFolder = logs.absolutePath();
    // Stops one short of the end so that argv[i + 1] exists; an option without a value is passed
    // over, and if it is repeated the last one counts.
    for (int i = 3; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--crash-report-server")
            setup.server = QString::fromUtf8(argv[i + 1]);
    // Declared before the dialog, which holds a pointer to it through setup and is destroyed
    // first.
    UserDialogs prompts;
    setup.prompts = &prompts;
    setup.autoCloseMs = autoCloseMs;
    CrashReportDialog dialog(setup);
    dialog.exec();
    return 1;
}

// A QCoreApplication is enough here, so the defaults can be restored without a display. It is
// followed by identify(), because the application's name and version are read below.
int runRestore(int argc, char** argv)
{
    QCoreApplication core(argc, argv);
    ApplicationInfo::identify();
    std::cout << "Restoring default settings..." << std::endl;
    // The log is switched on before the settings are touched, so that tell can record a failed
    // save; without a log folder the run goes on with the terminal alone.
    const std::string logs = Application::makeLogFolder();
    if (QFileInfo(QString::fromStdString(logs)).isDir())
        VeskCore::Logger::instance().setLogToFile(true, logs);
    ApplicationContext context;
    SettingsQt settings(true, true, QString::fromStdString(context.settingsFolder()));
    DefaultSettingsRestore::apply(settings, true, QCoreApplication::applicationVersion(),
                                  QCoreApplication::applicationName());
    // The defaults count as restored only once they are written; a failure gives exit code 1.
    if (!settings.save()) {
        tell(QObject::tr("The default settings could not be written to %1.")
                 .arg(QDir::toNativeSeparators(QString::fromStdString(context.settingsFolder()))));
        return 1;
    }
    std::cout << "Done! Please restart the application." << std::endl;
    VeskCore::logLine("Restored system settings.");
    VeskCore::Logger::instance().setLogToFile(false, logs);
    return 0;
}

// Exit codes: 0 after a normal run, --help or --version; 2 for an unknown option; 20 when the
// settings or a folder are unusable; 1 when OpenGL is insufficient, when --restore fails and after
// a crash report.
int runProgram(int argc, char** argv, const ProgramSeams& seams)
{
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw << QString::fromUtf8(argv[i]);
    // Read again once the toolkit has taken its own options out.
    const CommandLine early = CommandLine::parse(raw, seams.moreOptions);
    // Recognized only as the first argument. Such a run skips the checks below, since CommandLine
    // doesn't know these options and would have them refused.
    const bool crashReport = argc >= 2 && std::string(argv[1]) == "--crash-report";
    // The actions that end the program by themselves need no display, and
    // neither does refusing an option.
    const QString program = QFileInfo(raw.value(0, "vesk")).fileName();
    // Comes before --help, so "--help --nonsense" is refused with 2 instead of printing the help
    // to standard output.
    if (!crashReport && !early.unknownOptions().isEmpty()) {
        std::cerr << program.toStdString() << ": unknown option '" << early.unknownOptions().front().toStdString()
                  << "'\n"
                  << CommandLine::usage(program).toStdString() << std::flush;
        return 2;
    }
    if (!crashReport && early.help()) {
        std::cout << CommandLine::usage(program).toStdString() << std::flush;
        return 0;
    }
    if (!crashReport && early.version()) {
        std::cout << ApplicationInfo::nameAndVersion().toStdString() << "\n"
                  << runtimeLibraries().toStdString() << std::endl;
        return 0;
    }
    if (!crashReport && early.restore())
        return runRestore(argc, argv);
    if (crashReport)
        return runCrashReport(argc, argv, seams.reportAutoCloseMs);

    VeskCore::Threads::setMaxNumThreads();
    // Mode 0 keeps CImg from printing its own messages; its exceptions are still thrown and have
    // to be caught.
    cimg_library::cimg::exception_mode(0);
    VeskCore::InitTerm::executeInitializers();
    // The 3-D view needs an X11 window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // The probe, prompts and dialogs passed in by the caller are used as they are and remain the
    // caller's; missing ones are made here. The owning pointers are declared ahead of app, so they
    // outlive the Application that is given the raw pointers.
    std::unique_ptr<OpenGLProbe> ownProbe;
    OpenGLProbe* probe = seams.openGL;
    if (!probe) {
        // On X11 the probe needs no toolkit application of its own, which
        // took as long to make and to end as the program's own.
        if (qgetenv("QT_QPA_PLATFORM") == "xcb")
            ownProbe = std::make_unique<GlxOpenGLProbe>();
        else
            ownProbe = std::make_unique<QtOpenGLProbe>(argc, argv);
        probe = ownProbe.get();
    }
    std::unique_ptr<UserPrompts> ownPrompts;
    UserPrompts* prompts = seams.prompts;
    std::unique_ptr<DialogRunner> ownDialogs;
    DialogRunner* dialogs = seams.dialogs;
    // A DialogRunner is made only when prompts are missing as well. A caller that brings prompts
    // but no dialogs passes a null pointer on to the Application.
    if (!prompts) {
        ownPrompts = std::make_unique<UserDialogs>();
        prompts = ownPrompts.get();
        if (!dialogs) {
            ownDialogs = std::make_unique<DialogRunner>();
            dialogs = ownDialogs.get();
        }
    }

    // A message box needs a QApplication, and the real one doesn't exist yet. This temporary one
    // ends with the block, as there may be only one at a time.
    if (!probe->supports(2, 0)) {
        QApplication plain(argc, argv);
        prompts->showBox(UserPrompts::Box::Error, QObject::tr("OpenGL 2.0 is not supported by your system."));
        return 1;
    }

    // Takes effect only if it happens before the Application is built: Mesa looks at
    // LIBGL_ALWAYS_SOFTWARE when it picks its driver, and Qt expects this attribute and
    // AA_ShareOpenGLContexts before its application object.
    if (early.software()) {
        std::cout << "Starting with Software OpenGL" << std::endl;
        QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);

    Application::Options options;
    options.openGL = probe;
    options.prompts = prompts;
    options.dialogs = dialogs;
    options.showSplash = seams.showSplash;
    options.reportArguments = seams.reportArguments;
    options.reportAutoCloseMs = seams.reportAutoCloseMs;
    char image[4096];
    // The link names the running executable regardless of the working directory and argv[0].
    // readlink adds no terminating zero, so the returned length marks the end of the text; on
    // failure it is -1 and reportProgram stays unset.
    const ssize_t length = ::readlink("/proc/self/exe", image, sizeof image - 1);
    if (seams.crashReport && length > 0)
        options.reportProgram.assign(image, static_cast<std::size_t>(length));
    options.createMainWindow = [](Application& a) { return new MainWindow(&a); };
    Application app(argc, argv, options);

    // The early boxes are not hidden behind the splash.
    const QString problem = app.isOpenGLSupported() ? folderProblem(app) : QString();
    if ((!app.isOpenGLSupported() || !problem.isEmpty()) && app.splash())
        app.splash()->hide();
    if (!app.isOpenGLSupported()) {
        prompts->showBox(UserPrompts::Box::Error, QObject::tr("OpenGL 1.4 is not supported by your system."));
        return 1;
    }
    if (!problem.isEmpty()) {
        tell(problem);
        prompts->showBox(UserPrompts::Box::Error, problem);
        return 20;
    }

    if (app.mainWindow())
        app.mainWindow()->show();
    if (app.splash())
        app.splash()->hide();

    // Problems are reported from this second reading alone, so each is told once.
    const CommandLine line = CommandLine::parse(QCoreApplication::arguments(), seams.moreOptions);
    for (const QString& problem : line.problems())
        tell(problem);
    const QString autosave = app.findOrphanedAutosave();
    bool restored = false;
    if (!autosave.isEmpty() && askSessionRestore(*prompts, autosave)) {
        restored = restoreSession(app, autosave);
        for (const QString& file : line.files())
            tell(QObject::tr("Not opened: %1; the previous session was restored instead.").arg(file));
    }
    // Reached after a no, a failed restore, or when there was no autosave at all; only then are
    // the files of the command line opened.
    if (!restored) {
        if (!line.files().isEmpty()) {
            if (!autosave.isEmpty())
                app.removeAutosave();
            openArguments(app, *prompts, line.files());
        }
    }

    // settings() needs no check here, because folderProblem has already ended a run without
    // settings.
    app.settings()->setQString("Application", "LastVersion", QCoreApplication::applicationVersion());
    // The restored session's folder may hold its photographs: it stays for
    // this run and goes at the next start.
    if (!restored)
        app.removeStaleTemporaryFolders();
    // 0 or less keeps the thread count set by setMaxNumThreads at the start.
    const int cores = app.settings()->getInt("Application", "MaxCpuCores");
    if (cores > 0)
        VeskCore::Threads::setNumThreads(cores);

    // The hook sees the program with its window shown and the files or session already dealt with,
    // but before events are processed by exec().
    if (seams.beforeEventLoop)
        seams.beforeEventLoop(app);
    QApplication::exec();
    VeskCore::InitTerm::executeTerminators();
    return 0;
}
