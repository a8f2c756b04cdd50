/*
 * Reads all images of an MPO file into memory and saves each under a numbered name. The loop over
 * files, with pause and abort, is runFileUtility's; the callback here handles one file and adds to
 * the shared summary.
 */
#include "InterfaceCore/ImageUtilities/MpoExtraction.h"

#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskIO/MpoFile.h"

std::string MpoExtraction::imageName(const std::string& path, int index)
{
    // Numbering starts at 0: "left.01.mpo" gives "left_0.jpg". Files whose names agree up to the
    // first dot share their targets.
    return baseNameOf(path) + "_" + std::to_string(index) + ".jpg";
}

UtilityJobSummary MpoExtraction::run(const std::vector<std::string>& files, const std::string& folder,
                                     VeskCore::ProgressBar* progress, const FileUtilityFlags& flags)
{
    return runFileUtility(files, progress, flags, [&](const std::string& path, UtilityJobSummary& summary) {
        if (progress)
            progress->resetTicks(0, "Extracting images");
        std::vector<std::string> images;
        std::string error;
        if (!VeskIO::MpoFile::readImages(path, images, &error)) {
            VeskCore::logLine("Unable to read " + error);
            // Ends this file only; runFileUtility goes on with the next.
            summary.failures.push_back(error);
            return;
        }
        if (progress)
            progress->resetTicks(static_cast<unsigned int>(images.size()), "Saving images");
        for (std::size_t i = 0; i < images.size(); ++i) {
            const std::string name = imageName(path, static_cast<int>(i));
            const std::string target = folder + "/" + name;
            VeskCore::AtomicOutputFile out(target);
            // An image counts as written only once commit succeeds as well. A failure is recorded
            // and the remaining images are still tried.
            if (out.write(images[i].data(), images[i].size()) && out.commit())
                ++summary.filesWritten;
            else
                summary.failures.push_back(target + ": the image could not be written: " + out.reason());
            if (progress)
                progress->update(name.c_str());
        }
    });
}
