#pragma once
// Reads constraints from text files against a project's camera list: camera
// positions (name X Y Z per line) and control points from a measurements file
// (point, photograph, x, y) and a coordinates file (point, X, Y, Z). Fields
// are separated by runs of blanks, commas, semicolons or tabs in any mix
// (VeskCore::splitTextFields); a name may be written in double quotes,
// blanks included (VeskCore::splitQuotedTextFields).
//
// A photograph name finds the camera whose name, or whose file name (the
// part after the last folder separator), is that name; else the one whose
// file name without its extension is it; and for camera positions only, else
// the one camera whose name contains it. The first of these rules that finds
// a camera decides: two cameras found by the first two rules are an error,
// two found by the third leave the line unused. Failures leave an error code
// (see ErrorCode) for the caller's message.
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
    // a camera repeats or some camera got none). The names of lines that
    // found no camera are kept (unmatchedNames).
    bool importCameraPositions(const std::string& path);
    // Measurements first (points without one are dropped), then coordinates.
    bool importControlPoints(const std::string& measurementsPath, const std::string& coordinatesPath);

    const std::vector<CameraPosition>& getCameraPositions() const { return mCameraPositions; }
    const std::vector<PointConstraint>& getPointConstraints() const { return mPointConstraints; }
    std::int32_t getErrorCode() const { return mErrorCode; }
    // Names of camera-position lines that found no camera, or several by
    // their contained name, in file order.
    const std::vector<std::string>& unmatchedNames() const { return mUnmatchedNames; }
    // The names the project wizard calls.
    bool importPointConstraints(const std::string& measurementsPath, const std::string& coordinatesPath)
    {
        return importControlPoints(measurementsPath, coordinatesPath);
    }
    std::vector<PointConstraint>& pointConstraints() { return mPointConstraints; }
    std::vector<CameraPosition>& cameraConstraints() { return mCameraPositions; }
    std::int32_t error() const { return mErrorCode; }

    // One "name X Y Z" line of a coordinates or camera-positions file.
    struct CoordinateLine {
        int lineNumber = 0;
        std::string name;
        double x = 0, y = 0, z = 0;
    };
    // Every non-empty line of the file, checked before any is returned: four
    // fields, a name, and three finite numbers that fill their fields. False
    // on the first line that is not, with error naming the line and field
    // ("line 3, Y: \"1,5x\" is not a number"); lines stays empty then.
    static bool readCoordinateLines(const std::string& path, std::vector<CoordinateLine>& lines,
                                    std::string& error);

    // The text shown for a code inside "Failed to import constraints:\n%1".
    static const char* errorText(std::int32_t code);

private:
    // Index of the camera the name denotes by the rules above; -1 for none
    // (or several by a contained name), -2 when several match by one of the
    // first two rules.
    int findCamera(const std::string& name, bool byContainedName) const;
    PointConstraint& findOrAddConstraint(const std::string& name);

    std::vector<VeskCore::Pointer0<Camera>> mCameras;
    std::vector<PointConstraint> mPointConstraints;
    std::vector<CameraPosition> mCameraPositions;
    std::vector<std::string> mUnmatchedNames;
    std::int32_t mErrorCode = NoError;
};

} // namespace DozuViD
