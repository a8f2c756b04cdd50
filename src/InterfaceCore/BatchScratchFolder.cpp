#include "InterfaceCore/BatchScratchFolder.h"

#include <cerrno>
#include <cstring>

#include <QFile>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kMark[] = "vesk-batch.lock";

} // namespace

BatchScratchFolder::BatchScratchFolder(const QDir& temp)
{
    QByteArray pattern = QFile::encodeName(temp.absoluteFilePath("vesk-batch-XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        mError = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    mPath = QFile::decodeName(pattern);
    // Locked under another name first and then renamed: the mark is never
    // seen unlocked.
    const QByteArray mark = pattern + "/" + kMark;
    const QByteArray made = mark + ".new";
    mMark = ::open(made.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (mMark < 0)
        return;
    if (::flock(mMark, LOCK_EX | LOCK_NB) != 0 || ::rename(made.constData(), mark.constData()) != 0) {
        ::close(mMark);
        ::unlink(made.constData());
        mMark = -1;
    }
}

BatchScratchFolder::~BatchScratchFolder()
{
    if (!mPath.isEmpty())
        QDir(mPath).removeRecursively();
    // Only once the folder is gone.
    if (mMark >= 0)
        ::close(mMark);
}

QStringList BatchScratchFolder::clearStale(const QDir& temp)
{
    QStringList removed;
    const QStringList names =
        temp.entryList(QStringList{"vesk-batch-??????"}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QString folder = temp.absoluteFilePath(name);
        // Ours only: a real folder of this user with the mark in it, and
        // the mark locked by no running job.
        struct stat info {};
        const QByteArray folderPath = QFile::encodeName(folder);
        if (::lstat(folderPath.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
            continue;
        const QByteArray mark = folderPath + "/" + kMark;
        const int fd = ::open(mark.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        bool unused = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
                      ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        // A job that ended meanwhile has removed its mark with its folder
        // before it let the lock go.
        struct stat now {};
        unused = unused && ::stat(mark.constData(), &now) == 0 && now.st_ino == info.st_ino && now.st_dev == info.st_dev;
        if (unused && QDir(folder).removeRecursively())
            removed << folder;
        ::close(fd);
    }
    return removed;
}
