/*
 * Hands out hues under a mutex, so concurrent callers take successive steps: 0, 0.618, 0.236,
 * 0.854.
 */
#include "Workspace/NextDistinctColor.h"

#include <QColor>

#include <cmath>
#include <mutex>

QColor nextDistinctColor()
{
    static std::mutex mutex;
    static double hue = 0.0;
    double h;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        h = hue;
        hue = std::fmod(hue + 0.618033988749895, 1.0);
    }
    return QColor::fromHsvF(h, 0.65, 0.95, 1.0);
}
