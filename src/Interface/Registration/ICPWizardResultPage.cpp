/*
 * Measures how far apart the paired objects lie after the run and writes the report. Entering the
 * page resolves both sides of each pairing to lists of elements and hands them to a job that
 * samples points and computes residuals pairing by pairing. The job returns rows and pooled
 * distances by value, and the widgets are filled only after it ends. The run's outcome must
 * already be in the shared record, since the text above the rows comes from there.
 */
#include "Interface/Registration/ICPWizardResultPage.h"

#include <map>

#include <QTextEdit>

#include "Interface/Common/JobRunner.h"
#include "Interface/Registration/ICPWizard.h"
#include "InterfaceCore/Registration/IcpPointSets.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"

namespace {
struct PairResult {
    QString first, second;
    double median = 0, variance = 0;
};
struct Results {
    std::vector<PairResult> pairs; // in name order, one per pair of names
    std::vector<double> all;
};
} // namespace

ICPWizardResultPage::ICPWizardResultPage(ICPWizard* wizard) : IcpResultPage(wizard), mWizard(wizard)
{
    setFinalPage(true);
}

void ICPWizardResultPage::initializePage()
{
    const ICPWizardSharedData data = *mWizard->sharedData();
    WorkspaceDocument& document = mWizard->document();
    const QByteArray text = tr("Calculating results...").toUtf8();

    // Each side's elements, resolved here; the points are read on the pool.
    const QString group = IcpPointSets::allStructuredObjects();
    // A pairing holds one object per side, so the group is recognised by display name and expands
    // to the document's structured elements; another object becomes a list of one.
    const auto side = [&](const WorkspaceObject& object) {
        return object.displayName() == group ? IcpPointSets::structuredElements(document)
                                             : QVector<WorkspaceObject>{object};
    };
    QVector<QPair<QVector<WorkspaceObject>, QVector<WorkspaceObject>>> sides;
    for (const auto& pairing : data.pairingObjects)
        sides.append({side(pairing.first), side(pairing.second)});
    const auto pairings = data.pairingObjects;
    const double limit = data.distance;
    // The job captures its own copy of the bytes, as constData() points into them while it runs.
    const QByteArray step = text;
    const JobRunner runner(mWizard->services(), tr("Calculating results..."));
    const auto computed = runner.wait([sides, pairings, limit, step](VeskCore::JobControl& control) {
        VeskCore::ProgressBar* display = &control.progress();
        display->resetTicks(static_cast<unsigned int>(pairings.size()), step.constData());
        std::map<std::pair<QString, QString>, PairResult> byName;
        Results out;
        for (int i = 0; i < sides.size(); ++i) {
            const IcpPointSets::Residuals r =
                IcpPointSets::residuals(IcpPointSets::samplePoints(sides[i].first, IcpPointSets::kResidualSamples),
                                        IcpPointSets::samplePoints(sides[i].second, IcpPointSets::kResidualSamples),
                                        limit);
            out.all.insert(out.all.end(), r.distances.begin(), r.distances.end());
            const QString a = pairings[i].first.displayName(), b = pairings[i].second.displayName();
            // The map sorts by the two names and keeps one row per name pair: a repeated pair
            // overwrites its row, while its distances above still join the pool.
            byName[{a, b}] = PairResult{a, b, r.median, r.variance};
            display->update(step.constData());
        }
        for (const auto& entry : byName)
            out.pairs.push_back(entry.second);
        return out;
    });
    runner.reportFailure(computed, tr("The results were not computed"), this);
    // A failed job leaves empty results: the page then shows the run's message, no rows and an
    // empty plot.
    const Results results = computed.value ? *computed.value : Results();

    // Without this the new histogram would be attached on top of the one from an earlier visit.
    clearResults();
    const QString suffix = IcpPointSets::unitSuffix(document.unitOfMeasurement());
    const QString convergence =
        data.converged ? tr("Converged after %1 iterations.").arg(data.globalIterations)
                       : tr("Did not converge: run again or add pairs.");
    QString html = QString("<div style=\"text-align: center\"><b>%1</b></div><br>").arg(convergence.toHtmlEscaped());
    // Escaping comes before the line breaks are inserted; the other way round the break tags would
    // show as text.
    if (!data.registrationMessage.isEmpty())
        html += QString("<div>%1</div><br>").arg(data.registrationMessage.toHtmlEscaped().replace("\n", "<br>"));
    html += QString("<div style=\"text-align: center\"><b>%1</b></div><br>").arg(tr("Pairs error summary:"));
    // One arg call fills all seven places at once, so a %3 inside an object's name stays as it is.
    for (const PairResult& r : results.pairs)
        html += QString("%1 - %2 ---> <i>%3 %4</i>: <b>%5</b> - <i>%6</i>: <b>%7</b><br>")
                    .arg(r.first.toHtmlEscaped(), r.second.toHtmlEscaped(), tr("error"), suffix.toHtmlEscaped(),
                         QString::number(r.median), tr("variance"), QString::number(r.variance));
    mText->setHtml(html);
    plotResiduals(results.all, suffix);
}
