// Video files through the frame grabber.
#include "FuzzEntries.h"
#include "FuzzInput.h"

#include "Video/FFmpegFrameGrabber.h"

#include <CImg.h>

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <filesystem>

namespace VeskFuzz {

// The same file is read twice by one grabber: first all frames into memory, then a run that writes
// picture files. It is accepted only when both deliver.
bool videoFrames(const std::uint8_t* data, std::size_t size)
{
    const std::string path = inputFile(data, size, ".mkv");
    FFmpegFrameGrabber grabber;
    FFmpegFrameGrabber::ImageList frames;
    const int read = grabber.readAllFrames(path, frames, -50, -50);
    if (read >= 0 && std::size_t(read) != frames.size())
        __builtin_trap();
    for (const FFmpegFrameGrabber::Image& frame : frames)
        if (frame.is_empty() || frame.spectrum() != 3)
            __builtin_trap();
    frames.clear();
    // The folder is emptied here, so the listing below holds just the files of this run.
    const std::string folder = scratchFolder("video-frames");
    grabber.setParameters(QString::fromStdString(path), "png", 2.0f, 64, 20, 5.0f, QString::fromStdString(folder),
                          nullptr);
    // Both calls must return true even for a file that cannot be decoded; such a failure is
    // reported through summary() instead.
    if (!grabber.start() || !grabber.wait())
        __builtin_trap();
    // A run lists exactly the files it wrote; a failed one lists and leaves none.
    const QStringList written = QDir(QString::fromStdString(folder)).entryList(QDir::Files);
    if (written.size() != grabber.savedFrames().size() || (!grabber.summary().succeeded() && !written.isEmpty()))
        __builtin_trap();
    for (const QString& file : grabber.savedFrames())
        if (!written.contains(QFileInfo(file).fileName()))
            __builtin_trap();
    return read > 0 && grabber.summary().succeeded();
}

} // namespace VeskFuzz
