/*
 * Finds the one *-dense.ply next to a project file, reads it and converts it into the caller's
 * scan, and turns each failing step into an assertion failure that tells what went wrong.
 */
#pragma once

#include <string>

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <gtest/gtest.h>

#include "InterfaceCore/ModelLoading/ModelScan.h"
#include "VeskIO/MeshReader.h"

// The sample job's dense cloud export beside its project, read into scan as
// an import reads it.
inline ::testing::AssertionResult readSampleDenseExport(const QString& project, ModelScan& scan)
{
    const QString folder = QFileInfo(project).absolutePath();
    const QStringList exports = QDir(folder).entryList({"*-dense.ply"}, QDir::Files);
    // No match and several matches both fail, so the choice never depends on listing order.
    if (exports.size() != 1)
        return ::testing::AssertionFailure() << exports.size() << " dense cloud exports beside " << project.toStdString();
    const std::string ply = (folder + "/" + exports.front()).toStdString();
    VeskIO::MeshReader reader;
    if (!reader.read(ply, 0))
        return ::testing::AssertionFailure() << ply << " does not read";
    scan.convert(reader, {}, {}, "imported");
    // The scan is already filled here, so callers should not use it after a failure.
    if (scan.kind() != ModelScan::Kind::PointCloud)
        return ::testing::AssertionFailure() << ply << " is not read as a point cloud";
    return ::testing::AssertionSuccess();
}
