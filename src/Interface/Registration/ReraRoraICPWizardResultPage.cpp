/*
 * Reports how the registration ended, choosing by the record's registered flag between a failure
 * text and residual statistics with a plot. The statistics are computed here, in a job, from new
 * samples of both sides and with the distance limit of the registration.
 */
#include "Interface/Registration/ReraRoraICPWizardResultPage.h"

#include <QTextEdit>
#include <qwt_plot.h>

#include "Interface/Common/JobRunner.h"
#include "Interface/Registration/ReraRoraICPRegistration.h"
#include "Interface/Registration/ReraRoraICPWizard.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"

ReraRoraICPWizardResultPage::ReraRoraICPWizardResultPage(ReraRoraICPWizard* wizard)
    : IcpResultPage(wizard), mWizard(wizard)
{
}

void ReraRoraICPWizardResultPage::initializePage()
{
    // Old results go first, so nothing from an earlier run remains on either path.
    clearResults();
    const ReraRoraICPWizardSharedData data = *mWizard->sharedData();
    // No plot without residuals of a registration.
    mPlot->setVisible(data.registered);
    if (!data.registered) {
        mText->setHtml(ReraRoraICPRegistration::failureHtml(data));
        return;
    }

    WorkspaceDocument& document = mWizard->document();
    // The sides are looked up again by name, so the samples come from the objects as they now
    // stand in the document.
    const QVector<WorkspaceObject> moving = ReraRoraICPRegistration::sideObjects(document, data.movingObjectName);
    const QVector<WorkspaceObject> reference =
        ReraRoraICPRegistration::sideObjects(document, data.referenceObjectName);
    // Copied into a local so that the job captures a number and not the page.
    const double limit = data.maxDistance;
    const JobRunner runner(InterfaceServices(document, this), tr("Calculating result..."));
    const auto computed = runner.wait([moving, reference, limit] {
        const std::uint32_t n = ReraRoraICPRegistration::kResidualSamples;
        return ReraRoraICPRegistration::residuals(ReraRoraICPRegistration::samplePoints(moving, n),
                                                  ReraRoraICPRegistration::samplePoints(reference, n), limit);
    });
    // A failed computation is reported but does not end the page: default statistics take its
    // place, and the report is still written.
    runner.reportFailure(computed, tr("The residuals were not computed"), this);
    const ReraRoraICPRegistration::Residuals residuals =
        computed.value ? *computed.value : ReraRoraICPRegistration::Residuals();

    const QString unit = document.unitOfMeasurement();
    mText->setHtml(ReraRoraICPRegistration::reportHtml(data, unit, residuals));
    plotResiduals(residuals.distances, ReraRoraICPRegistration::unitSuffix(unit));
}
