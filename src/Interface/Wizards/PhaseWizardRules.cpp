/*
 * Turns stored settings into page ids and control positions, and control positions back into
 * stored values, with plain functions that keep nothing between calls. The route functions get the
 * ids and the mode as arguments and fall back on the page's own answer. The mapping functions
 * accept any stored number and fold it onto a position the control can show.
 */
#include "Interface/Wizards/PhaseWizardRules.h"

#include <algorithm>

#include "Interface/Wizards/ProjectWizardRoute.h"
#include "InterfaceSettings/SettingsQt.h"

namespace PhaseWizardRules {

int settingsMode(const VeskCore::Settings* settings)
{
    return settings ? settings->getInt("Presets", "SettingsMode") : 0;
}

SettingsQt snapshot(const SettingsQt* settings)
{
    SettingsQt copy(false, true);
    if (settings)
        copy.copyCategory(*settings, QString());
    return copy;
}

int next(const PageIds& ids, int current, int settingsMode, int baseNext)
{
    // This test comes first because a page the wizard does not hold also has the id -1 and would
    // otherwise match.
    if (current < 0)
        return baseNext;
    if (current == ids.welcome)
        return ProjectWizardRoute::pageForSettingsMode(settingsMode, ids.presets, ids.advanced, ids.custom);
    if (current == ids.presets || current == ids.advanced || current == ids.custom)
        return ids.run;
    return baseNext;
}

int nextTextured(const PageIds& ids, int current, int settingsMode, int baseNext)
{
    if (current < 0)
        return baseNext;
    // No presets page: modes 0 and 1 both give the settings page.
    if (current == ids.welcome)
        return ProjectWizardRoute::pageForSettingsMode(settingsMode, ids.advanced, ids.advanced, ids.custom);
    if (current == ids.advanced || current == ids.custom)
        return ids.run;
    return baseNext;
}

int binsOfLevel(int level)
{
    static const int bins[] = {256, 512, 1024, 2048, 4096, 8192};
    return level >= 0 && level < 6 ? bins[level] : 0;
}

int levelOfBins(int bins)
{
    switch (bins) {
    case 256: return 0;
    case 1024: return 2;
    case 2048: return 3;
    case 4096: return 4;
    case 8192: return 5;
    default: return 1;
    }
}

int hierarchicalMinimumOfBins(int bins)
{
    switch (bins) {
    case 256: return 128;
    case 512:
    case 1024: return 256;
    case 2048:
    case 4096:
    case 8192: return 512;
    default: return 0;
    }
}

int votingMinimum(bool hierarchical, int bins)
{
    // With 2048 bins the result is 512 for hierarchical voting and 2048 without it. A number that
    // has no minimum, such as 300, comes back unchanged.
    const int minimum = hierarchicalMinimumOfBins(bins);
    return hierarchical && minimum > 0 ? minimum : bins;
}

int percentOfFraction(double value)
{
    const double scaled = value * 100.0;
    // Written as a negation so that NaN, which fails every comparison, also gives 0 and never
    // reaches the cast.
    if (!(scaled > 0.0))
        return 0;
    return scaled >= 100.0 ? 100 : static_cast<int>(scaled);
}

double loosenessOfPercent(int percent)
{
    return static_cast<double>(static_cast<float>(percent) / 100.0f);
}

int octreeDepthOfLevel(int level)
{
    static const int depths[] = {6, 8, 10, 12, 13};
    return level >= 0 && level < 5 ? depths[level] : 0;
}

int levelOfOctreeDepth(int depth)
{
    if (depth <= 6)
        return 0;
    if (depth <= 8)
        return 1;
    if (depth <= 10)
        return 2;
    if (depth <= 12)
        return 3;
    return 4;
}

Smoothness smoothnessOfSlider(int value)
{
    Smoothness s;
    // A value of 10 gives 50, 1 iteration and a point weight of 15 * 4 / 25 = 2.4; 100 gives 500,
    // 10 iterations and no weight.
    s.knNormal = value * 5;
    s.smoothingIterations = static_cast<int>(value / 9.9);
    if (value < 25) {
        s.hasPointWeight = true;
        s.pointWeight = static_cast<double>(static_cast<float>(25 - value) * 4.0f / 25.0f);
    }
    return s;
}

int sliderOfSmoothness(bool sharp, double smoothingIterations, double knNormal)
{
    if (sharp) {
        // The inner clamp bounds the double before the cast, which is undefined for values an int
        // cannot hold. 5 iterations give 49.5 + 1, cut to 50, and smoothnessOfSlider turns 50 into
        // 5 again.
        const int s = std::clamp(static_cast<int>(std::clamp(smoothingIterations, -1.0, 11.0)), 0, 10);
        return static_cast<int>(s * 9.9 + 1.0);
    }
    const int k = std::clamp(static_cast<int>(std::clamp(knNormal, 0.0, 501.0)), 1, 500);
    return k / 5;
}

int sliderOfImageResolution(double fraction)
{
    const double value = std::clamp(fraction * 100.0 + 0.5, 1.0, 100.0);
    return static_cast<int>(value);
}

} // namespace PhaseWizardRules
