/*
 * Checks a run's options and maps pixel positions to normalised view positions and back.
 * viewOfPixel and pixelOfView share viewScale, so they undo one another while both output sides
 * exceed one pixel. The divisions in viewScale rely on the sizes check demands.
 */
#include "InterfaceCore/Orthophoto/OrthoPhotoOptions.h"

#include <cmath>

std::string OrthoPhotoOptions::check() const
{
    if (outputWidth < 1 || outputHeight < 1)
        return "The output size must be at least 1 x 1 pixels.";
    if (viewportWidth < 1 || viewportHeight < 1)
        return "The view size must be at least 1 x 1 pixels.";
    if (maxCamerasPerPixel < 1 || maxCamerasPerPixel > 100)
        return "The number of cameras per pixel must be between 1 and 100.";
    const Eigen::MatrixXd& plane = referencePlane.getCoefficients();
    // Written as a negated comparison so that a NaN length is rejected too.
    if (plane.size() != 4 || !plane.allFinite() || !(std::abs(referencePlane.getNormal().norm() - 1.0) < 1e-6))
        return "The reference plane needs a unit normal.";
    if (!inverseViewProjection.allFinite() || std::abs(inverseViewProjection.determinant()) < 1e-300)
        return "The view projection cannot be inverted.";
    if (!std::isfinite(startDepth))
        return "The start depth is not a number.";
    return std::string();
}

Eigen::Vector2d OrthoPhotoOptions::viewScale() const
{
    const double a = static_cast<double>(outputWidth) / outputHeight;
    const double v = static_cast<double>(viewportWidth) / viewportHeight;
    // A 200 x 100 output of a square view has a = 2 and v = 1, giving (1, 0.5): full width, half
    // the height.
    return a > v ? Eigen::Vector2d(1.0, v / a) : Eigen::Vector2d(a / v, 1.0);
}

// A side of one pixel has its centre in the middle of the view.
Eigen::Vector2d OrthoPhotoOptions::viewOfPixel(double column, double row) const
{
    const Eigen::Vector2d s = viewScale();
    const double x = outputWidth > 1 ? column / (outputWidth - 1) * 2.0 - 1.0 : 0.0;
    const double y = outputHeight > 1 ? 1.0 - row / (outputHeight - 1) * 2.0 : 0.0;
    return Eigen::Vector2d(x * s(0), y * s(1));
}

Eigen::Vector2d OrthoPhotoOptions::pixelOfView(double x, double y) const
{
    const Eigen::Vector2d s = viewScale();
    // With a side of one pixel the last factor is 0, so the result there is 0.
    return Eigen::Vector2d((x / s(0) + 1.0) * 0.5 * (outputWidth - 1), (1.0 - y / s(1)) * 0.5 * (outputHeight - 1));
}
