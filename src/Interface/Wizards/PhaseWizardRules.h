#pragma once
// The rules of the dense, mesh and textured-mesh wizards without a window:
// their page order, and how the advanced settings pages map their controls
// onto the keys of the Stereo, Surface and Texture groups.
class SettingsQt;
namespace VeskCore {
class Settings;
}

namespace PhaseWizardRules {

// Presets/SettingsMode of the store, read afresh at every transition; 0
// without a store.
int settingsMode(const VeskCore::Settings* settings);
// What a run is handed: a store with the embedded defaults into which every
// value of the application's store is copied (none without one).
SettingsQt snapshot(const SettingsQt* settings);

// The pages of the dense and mesh wizards; -1 for a page the wizard does not
// hold.
struct PageIds {
    int welcome = -1;
    int presets = -1;
    int advanced = -1;
    int custom = -1;
    int run = -1;
    int result = -1;
    int error = -1;
};

// The id after the current page: the page of the settings mode after the
// welcome page, the run page after a settings page, else baseNext (the
// pages' own answer).
int next(const PageIds& ids, int current, int settingsMode, int baseNext);

// The textured-mesh wizard's: after the welcome page the settings page for
// modes 0 and 1, the custom page for 2, none for any other; the run page
// after either settings page.
int nextTextured(const PageIds& ids, int current, int settingsMode, int baseNext);

// ---- Dense settings page ----

// Stereo/NumberOfBins of the discretization levels 0..5 (5: 8192, offered by
// no button); 0 outside them.
int binsOfLevel(int level);
// The level of a stored number of bins: 256, 1024, 2048, 4096 and 8192 have
// their own, every other value is "Medium" (1).
int levelOfBins(int bins);
// The least number of bins of hierarchical voting for a number of bins; 0
// when the number has none.
int hierarchicalMinimumOfBins(int bins);
// NumberOfBinsMin after the voting choice.
int votingMinimum(bool hierarchical, int bins);
// A fraction key (NoiseFiltering, ShapeFromSilhouetteLooseness) on a
// 0..100 slider: truncated, clamped.
int percentOfFraction(double value);
// The looseness slider's value as stored: the single-precision quotient.
double loosenessOfPercent(int percent);

// ---- Mesh settings page ----

// Surface/OctreeDepth of the polygon-count levels 0..4; 0 outside them.
int octreeDepthOfLevel(int level);
// The level of a stored depth: up to 6 Low, 7-8 Medium, 9-10 High, 11-12
// Very High, above Huge.
int levelOfOctreeDepth(int depth);
// What the smoothness slider writes.
struct Smoothness {
    int knNormal = 0;
    int smoothingIterations = 0;
    // PointWeight: the single-precision value below 25, else none (the
    // integer 0 is written).
    bool hasPointWeight = false;
    double pointWeight = 0.0;
};
Smoothness smoothnessOfSlider(int value);
// The slider from the stored keys: from SmoothingIterations for the sharp
// reconstruction, from KNNormal for the smooth one.
int sliderOfSmoothness(bool sharp, double smoothingIterations, double knNormal);

// ---- Texture settings page ----

// Texture/ImageResolutionPercent on the 1..100 slider, rounded.
int sliderOfImageResolution(double fraction);

} // namespace PhaseWizardRules
