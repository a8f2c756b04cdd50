/*
 * Supplies the pairwise costs the optimiser selects by function pointer. Each looks up the guide
 * values of pixels p and q and turns them and the two labels into one cost, keeping no state, so
 * calls from several threads do not disturb each other.
 */
#include "UntitledProject/MobMRFSmoothFunctions.h"

#include <cmath>

namespace MobMRFSmooth {

namespace {

inline const float* pixel(const MobImage<float>& g, int p)
{
    return g.data() + static_cast<std::size_t>(p) * g.channels();
}

// Reads three channels, so the guide of both colour costs needs at least three.
inline float distance3(const float* u, const float* v)
{
    const float d0 = v[0] - u[0], d1 = v[1] - u[1], d2 = v[2] - u[2];
    return std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
}

} // namespace

float colourDistance(int p, int q, unsigned char a, unsigned char b, const MobImage<float>& guide,
                     const float* params)
{
    if (a != b)
        return params[1];
    return params[0] * distance3(pixel(guide, p), pixel(guide, q));
}

float colourContrast(int p, int q, unsigned char a, unsigned char b, const MobImage<float>& guide,
                     const float* params)
{
    const float* gp = pixel(guide, p);
    const float* gq = pixel(guide, q);
    const bool hasP = gp[0] != kMissing, hasQ = gq[0] != kMissing;
    if (hasP && hasQ) {
        // The exponent lies in (0, 1]: d = 0 gives f = 2.718, and a large d brings f near 1, so
        // strong colour edges make equal and different labels cost nearly the same.
        const float f = std::exp(1.0f / (distance3(gp, gq) + 1.0f));
        return a == b ? 1.0f / f : f;
    }
    return hasP != hasQ ? params[0] : params[1];
}

float depthHypotheses(int p, int q, unsigned char a, unsigned char b, const MobImage<float>& guide,
                      const float* params)
{
    const unsigned int u = guide.channels() - 1;
    const float w = params[0];
    if (a < u && b < u) {
        const float va = pixel(guide, p)[a];
        const float vb = pixel(guide, q)[b];
        if (std::fabs(va) <= kEpsilon || std::fabs(vb) <= kEpsilon)
            return 2.0f * w + 1.0f;
        // With w = 0.5, depths 3.0 and 3.2 cost 0.2, depths 3 and 5 cost 0.5, and a missing value
        // costs 2.
        const float d = std::fabs(va - vb);
        return d < w ? d : w;
    }
    if (a == u && b == u)
        return 0.0f;
    return w;
}

} // namespace MobMRFSmooth
