#pragma once
// Reads constraints from text files against a project's camera list: camera
// positions (name X Y Z per line) and control points from a measurements file
// (point, photograph, x, y) and a coordinates file (point, X, Y, Z). Fields
// are separated by runs of blanks, commas, semicolons or tabs.
//
// A photograph name matches a camera whose name is that name, or whose file
// name (the part after the last folder separator) is that name with or
// without its extension; a name that matches several cameras is an error.
// Failures leave an error code (see ErrorCode) for the caller's message.
#include <cstdint>
#include <string>
#include <vector>

#include "DozuViD/Camera.h"
#include "DozuViD/Clusterization/CameraPosition.h"
#include "DozuViD/Clusterization/PointConstraint.h"
#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {

class ConstraintsImporter {
public:
    enum ErrorCode : std::int32_t {
        NoError = 0,
        FileNotOpened = 1,
        InvalidFormat = 2,
        CamerasNotMatched = 3,
        ConstraintsNotMatched = 4,
        AmbiguousName = 5,
    };

    explicit ConstraintsImporter(const std::vector<Camera*>& cameras);
    explicit ConstraintsImporter(const std::vector<VeskCore::Pointer0<Camera>>& cameras);

    // One position per camera; true when at least one was read (code 4 when
    // a camera repeats or some camera got none).
    bool importCameraPositions(const std::string& path);
    // Measurements first (points without one are dropped), then coordinates.
    bool importControlPoints(const std::string& measurementsPath, const std::string& coordinatesPath);

    const std::vector<CameraPosition>& getCameraPositions() const { return mCameraPositions; }
    const std::vector<PointConstraint>& getPointConstraints() const { return mPointConstraints; }
    std::int32_t getErrorCode() const { return mErrorCode; }
    // The names the project wizard calls.
    bool importPointConstraints(const std::string& measurementsPath, const std::string& coordinatesPath)
    {
        return importControlPoints(measurementsPath, coordinatesPath);
    }
    std::vector<PointConstraint>& pointConstraints() { return mPointConstraints; }
    std::vector<CameraPosition>& cameraConstraints() { return mCameraPositions; }
    std::int32_t error() const { return mErrorCode; }

    // The text shown for a code inside "Failed to import constraints:\n%1".
    static const char* errorText(std::int32_t code);

    // The pieces of a line between separator runs; a leading separator gives
    // an empty first field, a trailing one no extra field, two different
    // separators in a row an empty field between them.
    static std::vector<std::string> splitFields(const std::string& line);

private:
    // Index of the one camera the name denotes; -1 for none, -2 when several
    // cameras match.
    int findCamera(const std::string& name) const;
    PointConstraint& findOrAddConstraint(const std::string& name);

    std::vector<VeskCore::Pointer0<Camera>> mCameras;
    std::vector<PointConstraint> mPointConstraints;
    std::vector<CameraPosition> mCameraPositions;
    std::int32_t mErrorCode = NoError;
};

} // namespace DozuViD
