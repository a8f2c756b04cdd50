#pragma once
// The six terms of an ESRI world file, in the file's order: A and D the
// model x and y steps of one pixel to the right, B and E those of one pixel
// down, C and F the model x and y of the centre of the upper-left pixel.
// Unset terms hold the largest double.
#include <limits>

struct WorldFileTerms {
    static constexpr double kUnset = std::numeric_limits<double>::max();
    double A = kUnset;
    double D = kUnset;
    double B = kUnset;
    double E = kUnset;
    double C = kUnset;
    double F = kUnset;

    bool isSet() const { return A != kUnset && D != kUnset && B != kUnset && E != kUnset && C != kUnset && F != kUnset; }
};
