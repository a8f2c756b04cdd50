/*
 * Zips the model files, asks about a large archive, uploads it and clears up. The result starts as
 * NotPacked and changes only once the archive has been saved, so each later stage just replaces
 * it. Control then falls through to the removal of the files, whichever stage ended the work. The
 * caller's thread is held throughout, both by the question and by the upload.
 */
#include "InterfaceCore/Online/SketchfabPackaging.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "InterfaceCore/Online/SketchfabUploader.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/ZipArchive.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/UserPrompts.h"

QString SketchfabPackaging::archivePath(const ApplicationContext& context)
{
    return QString::fromStdString(context.tempPath()) + QString::number(QDateTime::currentMSecsSinceEpoch()) +
           "sketchfabTemp.zip";
}

bool SketchfabPackaging::confirmSize(ApplicationContext& context, qint64 archiveSize)
{
    // The limit itself counts as large: 52428799 bytes pass unasked, 52428800 bytes bring up the
    // question.
    if (archiveSize < kLargeArchive)
        return true;
    UserPrompts* prompts = &context.prompts();
    // Captured by reference, which works because both routes below return only after ask has run.
    // If the question is never shown, the answer stays no.
    bool yes = false;
    auto ask = [prompts, &yes] {
        yes = prompts->askYesNo(QCoreApplication::translate("SketchfabPackaging", "Action required"),
                                QCoreApplication::translate("SketchfabPackaging",
                                                            "Your model exceeds 50MB: make sure youre Sketchfab "
                                                            "account is enabled for bigger models. Would you like "
                                                            "to continue?"));
    };
    // A blocking queued call to the thread it is made from would deadlock, so the GUI thread asks
    // directly and only other threads queue the question and wait.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        ask();
    else
        QMetaObject::invokeMethod(application, ask, Qt::BlockingQueuedConnection);
    return yes;
}

SketchfabPackaging::Ending SketchfabPackaging::uploadArchive(ApplicationContext& context, SketchfabUploader& uploader,
                                                             const QStringList& modelFiles,
                                                             VeskCore::ProgressBar& progress)
{
    progress.resetTicks(0, "Compressing file...");
    VeskCore::ZipWriter zip;
    for (const QString& file : modelFiles)
        zip.addFile(toEnginePath(file));
    const QString archive = archivePath(context);
    Ending ending = Ending::NotPacked;
    if (!zip.save(toEnginePath(archive))) {
        VeskCore::logLine("Could not upload zip file to sketchfab.");
    } else {
        if (!confirmSize(context, QFileInfo(archive).size())) {
            ending = Ending::Declined;
        } else {
            progress.resetTicks(0, "Exporting to sketchfab");
            // upload returns after its network objects and the open archive are gone, and the
            // later processing wait needs only the model's uid. The archive can therefore be
            // removed below while that wait is still running.
            ending = uploader.upload(archive, true, &progress) ? Ending::Uploaded : Ending::UploadFailed;
        }
    }
    for (const QString& file : modelFiles)
        QFile::remove(file);
    QFile::remove(archive);
    return ending;
}
