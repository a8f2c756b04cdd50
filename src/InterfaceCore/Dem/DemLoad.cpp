/*
 * Turns the outcome of DemFile::read() into one value: failures and empty files become an error
 * text, and then no raster is kept.
 */
#include "InterfaceCore/Dem/DemLoad.h"

#include "InterfaceCore/Dem/DemFile.h"

DemLoad DemLoad::read(const std::string& path, std::uint64_t maxBytes)
{
    DemLoad load;
    std::string reason;
    // loaded() looks only at the text, so a failure without a reason needs one too.
    if (!DemFile::read(path, maxBytes, load.raster, load.lowest, load.highest, reason, &load.georeference))
        load.error = reason.empty() ? "the file cannot be read." : reason;
    else if (load.raster.is_empty())
        load.error = "it holds no samples.";
    if (!load.loaded())
        load.raster.assign();
    return load;
}
