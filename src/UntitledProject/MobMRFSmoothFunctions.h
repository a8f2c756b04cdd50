#pragma once
// Pairwise costs of the MRF label optimiser between 4-connected pixels p and
// q with labels a and b, read from a guide image (pixel indices refer to the
// guide they are given).
#include "MobCuda/MobImage.h"

using MobMRFSmoothFunction = float (*)(int p, int q, unsigned char a, unsigned char b, const MobImage<float>& guide,
                                       const float* params);

namespace MobMRFSmooth {

// Below or at this magnitude a type-2 guide value counts as missing.
constexpr float kEpsilon = 1.1920929e-7f;
// Marks a missing guide value in type 1.
constexpr float kMissing = 3.4028235e38f;

// a != b: params[1]; a == b: params[0] x the colour distance of p and q.
float colourDistance(int p, int q, unsigned char a, unsigned char b, const MobImage<float>& guide,
                     const float* params);
// exp(1 / (d + 1)) of the colour distance d: its inverse for equal labels,
// itself for different ones; params[0] when one guide value is missing,
// params[1] when both are.
float colourContrast(int p, int q, unsigned char a, unsigned char b, const MobImage<float>& guide,
                     const float* params);
// Depth hypotheses: the guide holds one channel per label, the last label
// is unknown. Two hypotheses: min(|va - vb|, w), or 2w + 1 when either
// value is missing (|v| <= kEpsilon); both unknown 0; one unknown w.
float depthHypotheses(int p, int q, unsigned char a, unsigned char b, const MobImage<float>& guide,
                      const float* params);

} // namespace MobMRFSmooth
