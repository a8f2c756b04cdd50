/*
 * Keeps one factory for the whole program and makes matchers through it; create returns null until
 * setFactory has installed one.
 */
#include "Interface/PhotoViews/CamerasPointMatcher.h"

#include <utility>

namespace {
CamerasPointMatcher::Factory& installedMatcherFactory()
{
    // Built on first use, so a factory can be installed even during static initialisation.
    static CamerasPointMatcher::Factory factory;
    return factory;
}
} // namespace

void CamerasPointMatcher::setFactory(Factory factory) { installedMatcherFactory() = std::move(factory); }

std::unique_ptr<CamerasPointMatcher> CamerasPointMatcher::create(int windowSize, int neighbourCount,
                                                                 double searchRange)
{
    const Factory& factory = installedMatcherFactory();
    return factory ? factory(windowSize, neighbourCount, searchRange) : nullptr;
}
