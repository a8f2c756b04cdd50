#pragma once
// What the orthophoto page's placement of the orthographic camera reads, as
// plain values: the reference mode and axis, the page's entries (distance,
// turn and offsets from the plane; the extent on an axis plane and its turn;
// the output size and how pixels are coloured), the camera frame on the
// plane, the scene's workspace-to-world transform and the 3-D view's camera.
#include <Eigen/Core>
#include <Eigen/Geometry>

#include "InterfaceCore/Orthophoto/OrthoCameraPlacement.h"
#include "InterfaceCore/Orthophoto/OrthoPhotoOptions.h"
#include "InterfaceCore/Orthophoto/OrthoPhotoReference.h"

struct OrthoPlacementValues {
    // The 3-D view's camera, world coordinates.
    struct View {
        Eigen::Vector3d position = Eigen::Vector3d::Zero();
        Eigen::Quaterniond orientation = Eigen::Quaterniond::Identity();
        // Where it looks.
        Eigen::Vector3d direction = -Eigen::Vector3d::UnitZ();
        double orthoWindowWidth = 1, orthoWindowHeight = 1;
        double nearClip = 0.1, farClip = 1000;
    };

    OrthoPhotoReferenceMode mode = OrthoPhotoReferenceMode::Axis;
    OrthoPhotoAxis axis = OrthoPhotoAxis::PlusZ;
    // Control points and current view: the camera at a distance along the
    // plane's normal, turned about it (degrees) and moved along the turned
    // right and up axes.
    double distance = 40, rotation = 0, x = 0, y = 0;
    // Axis plane: the extent and its turn (degrees).
    OrthoCameraPlacement::Extent extent;
    double extentRotation = 0;
    int outputWidth = 10, outputHeight = 10;
    // The plane's points (columns, workspace) of the control-point and
    // current-view modes; the axis mode takes its extent's.
    Eigen::MatrixXd referencePoints;
    // The camera's axes on the plane (world), from OrthoViewPlacement's
    // planeFrame.
    OrthoCameraPlacement::Frame frame;
    // The view's pose when the wizard opened: the plane is seen from its
    // side.
    Eigen::Vector3d savedCameraPosition = Eigen::Vector3d::Zero();
    Eigen::Quaterniond savedCameraOrientation = Eigen::Quaterniond::Identity();

    // Whether the scene (transform) and the view's camera exist.
    bool hasScene = true;
    bool hasCamera = true;
    Eigen::Matrix4d worldTransform = Eigen::Matrix4d::Identity();
    Eigen::Quaterniond worldOrientation = Eigen::Quaterniond::Identity();
    double worldScale = 1;
    View view;
    // The 3-D view's window in pixels.
    int windowWidth = 0, windowHeight = 0;

    int camerasPerPixel = 1;
    OrthoPhotoOptions::Blending blending = OrthoPhotoOptions::Blending::Multiband;
    bool colorBalance = true;
    bool composeImage = true;
};
