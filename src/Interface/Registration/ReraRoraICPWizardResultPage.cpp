#include "Interface/Registration/ReraRoraICPWizardResultPage.h"

#include <QGroupBox>
#include <QTextEdit>
#include <QVBoxLayout>
#include <qwt_plot.h>

#include "Interface/Common/JobRunner.h"
#include "Interface/Registration/ReraRoraICPRegistration.h"
#include "Interface/Registration/ReraRoraICPWizard.h"
#include "Interface/Common/ResidualsHistogram.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"

namespace {
constexpr int kResidualBins = 128;
}

ReraRoraICPWizardResultPage::ReraRoraICPWizardResultPage(ReraRoraICPWizard* wizard)
    : StyledWizardPage(wizard), mWizard(wizard)
{
    setStyledTitle(tr("ICP"));
    setStyledSubTitle(tr("Results"));

    auto* group = new QGroupBox(tr("Results"), this);
    mPlot = new QwtPlot(group);
    mPlot->setObjectName("ResidualsPlot");
    mText = new QTextEdit(group);
    mText->setObjectName("ResultsTextEdit");
    mText->setReadOnly(true);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(mPlot);
    groupLayout->addWidget(mText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
}

void ReraRoraICPWizardResultPage::initializePage()
{
    mText->clear();
    mPlot->detachItems(QwtPlotItem::Rtti_PlotItem, true);
    const ReraRoraICPWizardSharedData data = *mWizard->sharedData();
    // No plot without residuals of a registration.
    mPlot->setVisible(data.registered);
    if (!data.registered) {
        mText->setHtml(ReraRoraICPRegistration::failureHtml(data));
        return;
    }

    WorkspaceDocument& document = mWizard->document();
    const QVector<WorkspaceObject> moving = ReraRoraICPRegistration::sideObjects(document, data.movingObjectName);
    const QVector<WorkspaceObject> reference =
        ReraRoraICPRegistration::sideObjects(document, data.referenceObjectName);
    const double limit = data.maxDistance;
    const JobRunner runner(InterfaceServices(document, this), tr("Calculating result..."));
    const auto computed = runner.wait([moving, reference, limit] {
        const std::uint32_t n = ReraRoraICPRegistration::kResidualSamples;
        return ReraRoraICPRegistration::residuals(ReraRoraICPRegistration::samplePoints(moving, n),
                                                  ReraRoraICPRegistration::samplePoints(reference, n), limit);
    });
    runner.reportFailure(computed, tr("The residuals were not computed"), this);
    const ReraRoraICPRegistration::Residuals residuals =
        computed.value ? *computed.value : ReraRoraICPRegistration::Residuals();

    const QString unit = document.unitOfMeasurement();
    mText->setHtml(ReraRoraICPRegistration::reportHtml(data, unit, residuals));
    mPlot->setTitle(tr("Global residuals histogram"));
    mPlot->setAxisTitle(QwtPlot::yLeft, tr("Points"));
    mPlot->setAxisTitle(QwtPlot::xBottom, tr("Residuals ") + ReraRoraICPRegistration::unitSuffix(unit));
    if (!residuals.distances.empty()) {
        const Eigen::VectorXd values = Eigen::Map<const Eigen::VectorXd>(
            residuals.distances.data(), static_cast<Eigen::Index>(residuals.distances.size()));
        (new ResidualsHistogram(values, kResidualBins))->attach(mPlot);
    }
    mPlot->replot();
}
