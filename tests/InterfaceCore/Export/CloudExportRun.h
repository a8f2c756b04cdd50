#pragma once
// One run of the dense-cloud export job into a file, as the dialog starts it.
#include <string>

#include <QString>

#include "InterfaceCore/Export/ModelExportJobs.h"

namespace ExportTest {

inline ExportSummary exportCloud(const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& cloud,
                                 const std::string& path, PointCloudExportFormat format, bool binary, bool normals)
{
    PointCloudExportRequest request;
    request.fileName = QString::fromStdString(path);
    request.cloud = cloud;
    request.format = format;
    request.binary = binary;
    request.normals = normals;
    request.applicationName = "test";
    return ModelExportJobs::runPointCloudExport(request, nullptr);
}

} // namespace ExportTest
