// The matching exchange files of the temporary folder.
#include "DozuViD/Miravel.h"

#include "DozuViD/MiravelIODebug.h"
#include "VeskCore/Logger.h"

namespace DozuViD {

using VeskCore::logLine;

void Miravel::saveKeypointImages() const { MiravelIODebug::saveKeypointImages(*this); }
void Miravel::saveMatchImages() const { MiravelIODebug::saveMatchImages(*this); }
void Miravel::saveFinalMatchImages() const { MiravelIODebug::saveFinalMatchImages(*this); }
void Miravel::exportSparseCloud(const ViewCluster* cluster) const { MiravelIODebug::exportSparseCloud(*this, cluster); }

bool Miravel::exportMatching()
{
    logLine("Warning: the matching exchange file is not available in this build.");
    return false;
}
bool Miravel::importMatching()
{
    logLine("Warning: the matching exchange file is not available in this build.");
    return false;
}
bool Miravel::exportMatchingBTG()
{
    logLine("Warning: the matching exchange file is not available in this build.");
    return false;
}
bool Miravel::importMatchingBTG()
{
    logLine("Warning: the matching exchange file is not available in this build.");
    return false;
}
bool Miravel::exportMatchingForMatlab()
{
    logLine("Warning: the matching export is not available in this build.");
    return false;
}

} // namespace DozuViD
