#pragma once
// What one orthophoto run computes: the output size, the orthographic view it
// is cut from, the reference plane and how pixels are coloured. The view
// covers the output (the larger of the two scales W / Q and H / R), and pixel
// centres span the covered part of the view edge to edge: column 0 and
// column W - 1 lie on its left and right border. pixelOfView and viewOfPixel
// are that one mapping; the builder's placement and rasterisation and a
// caller's georeference all go through them.
#include <string>

#include <Eigen/Core>

#include "VeskCore/Math/Plane.h"

struct OrthoPhotoOptions {
    enum class Blending { Mean = 0, Multiband = 1 };

    int outputWidth = 0;  // W, pixels
    int outputHeight = 0; // H
    // Q and R of the view whose projection is used; only Q / R matters.
    int viewportWidth = 0;
    int viewportHeight = 0;
    // Unit normal towards the viewer.
    VeskCore::Plane referencePlane;
    // Normalised view coordinates (x, y in [-1, 1], depth) to world; the last
    // row is (0, 0, 0, 1).
    Eigen::Matrix4d inverseViewProjection = Eigen::Matrix4d::Identity();
    // Normalised depth at which the pixel points are placed before they are
    // projected onto the plane.
    double startDepth = 0.0;
    Blending blending = Blending::Mean;
    int maxCamerasPerPixel = 1; // 1 to 100
    bool useColorBalance = false;
    bool composeImage = true; // false: the elevation model only

    // Empty when the options can be run, else the reason.
    std::string check() const;

    // The part of the view [-1, 1]^2 the output covers: (sx, sy), one of them 1.
    Eigen::Vector2d viewScale() const;
    // Normalised view position of the centre of pixel (column, row).
    Eigen::Vector2d viewOfPixel(double column, double row) const;
    // Pixel position (column, row; centres at integers) of a view position.
    Eigen::Vector2d pixelOfView(double x, double y) const;
};
