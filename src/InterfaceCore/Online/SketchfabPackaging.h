#pragma once
// Packs written model files into one zip archive in the temporary folder
// and hands it to the model uploader: an archive of 50 MiB or more is sent
// only after the user agrees (asked on the GUI thread while the caller
// waits). The model files and the archive are removed in every ending.
// Runs on an export job's thread, its stages shown on the job's display
// (nothing started or finished there).
#include <QString>
#include <QStringList>

class ApplicationContext;
class SketchfabUploader;

namespace VeskCore {
class ProgressBar;
}

class SketchfabPackaging {
public:
    enum class Ending { Uploaded, UploadFailed, Declined, NotPacked };

    // Archives of this size or more need the user's consent.
    static constexpr qint64 kLargeArchive = 52428800;

    // The archive's path: the temporary folder, the milliseconds since
    // 1970 and "sketchfabTemp.zip".
    static QString archivePath(const ApplicationContext& context);

    static Ending uploadArchive(ApplicationContext& context, SketchfabUploader& uploader,
                                const QStringList& modelFiles, VeskCore::ProgressBar& progress);
    // The consent question for an archive of the size; true to go on.
    static bool confirmSize(ApplicationContext& context, qint64 archiveSize);
};
