/*
 * Reads the setting anew on each call and maps the answer of isUpAxisY to a unit vector, so both
 * functions share one fallback.
 */
#include "Workspace/UpAxis.h"

#include <QString>

#include "VeskCore/Settings/Settings.h"

bool isUpAxisY(const VeskCore::Settings* settings)
{
    if (!settings || !settings->contains("Application", "UpAxis"))
        return false;
    return QString::fromStdString(settings->getString("Application", "UpAxis")).compare("Y", Qt::CaseInsensitive) == 0;
}

Eigen::Vector3d upAxis(const VeskCore::Settings* settings)
{
    return isUpAxisY(settings) ? Eigen::Vector3d::UnitY() : Eigen::Vector3d::UnitZ();
}
