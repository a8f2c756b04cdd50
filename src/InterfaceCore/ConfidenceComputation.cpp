/*
 * Each cloud's own parameters are written into a private settings store, and a calculator built on
 * that store then works on the cloud. The constructor captures the store and the sparse cloud, so
 * compute never touches the document. Errors leave as exceptions while a cancel is a plain return,
 * so the caller has to ask the job control which of the two endings without an error it got.
 */
#include "InterfaceCore/ConfidenceComputation.h"

#include <stdexcept>
#include <string>

#include "DozuViD/MiravelSettingsOverlay.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskBramor/ConfidenceCalculator.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskCore/Threads/JobControl.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ElementProperties.h"
#include "Workspace/WorkspaceDocumentInterface.h"
#include "Workspace/WorkspacePointCloud.h"

namespace {

// The application's store copied (values and marks; the calculator reads
// what it uses through contains); another kind of store is read through an
// overlay that keeps every write to itself.
std::unique_ptr<VeskCore::Settings> copyOf(const ApplicationContext& context)
{
    if (const SettingsQt* application = context.settingsStore())
        return std::make_unique<SettingsQt>(*application);
    // The null is kept as it is; compute reports it once there are clouds to work on.
    if (!context.settings())
        return nullptr;
    return std::make_unique<DozuViD::MiravelSettingsOverlay>(context.settings());
}

} // namespace

ConfidenceComputation::ConfidenceComputation(const WorkspaceDocumentInterface& document)
    : mSettings(copyOf(document.context()))
{
    // Calling front on an empty list is undefined, hence the count first; without a sparse cloud
    // the member stays null.
    if (document.getNumberOfPointClouds() > 0)
        mSparse = document.pointClouds().front()->getPointCloud();
}

// Defined here because the header only forward-declares the settings class, and deleting it
// through the unique_ptr needs the full type.
ConfidenceComputation::~ConfidenceComputation() = default;

void ConfidenceComputation::compute(VeskCore::JobControl& control,
                                    const std::vector<VeskCore::Pointer0<WorkspaceStereoPointCloud>>& clouds)
{
    VeskCore::Settings* settings = mSettings.get();
    // An empty list passes even without a sparse cloud or settings: the loop has nothing to do and
    // no error is raised.
    if (!clouds.empty() && (!mSparse || !settings)) {
        // The calculator needs the sparse cloud's points to pick neighbours.
        const char* reason = mSparse ? "no settings store" : "the project has no sparse point cloud";
        VESK_FAIL("ConfidenceComputation: %s, no confidence computed", reason);
        throw std::runtime_error(reason);
    }
    static const char* const keys[3][2] = {
        {"WindowSize", "7"}, {"MaxResolution", "4000"}, {"NumberOfNearestCameras", "3"}};
    for (const VeskCore::Pointer0<WorkspaceStereoPointCloud>& element : clouds) {
        if (control.cancelled())
            return;
        if (!element || !element->getStereoPointCloud())
            continue;
        for (const auto& key : keys) {
            const ElementProperties& info = element->getProperties();
            // Defaults are written too, because the store is shared by all clouds of the call:
            // after a cloud with window size 11, one without the property would otherwise be
            // computed with 11 instead of 7.
            settings->setValue("Stereo", key[0],
                               ElementPropertyList::has(info, key[0]) ? ElementPropertyList::get(info, key[0])
                                                                      : std::string(key[1]));
        }
        VeskBramor::ConfidenceCalculator calculator(settings, &control.progress(), mSparse,
                                                    element->getStereoPointCloud());
        calculator.compute();
    }
}
