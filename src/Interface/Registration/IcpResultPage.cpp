/*
 * Lays out the plot above the report and gives subclasses two steps to call in order:
 * clearResults(), then plotResiduals(), which adds a histogram without removing an earlier one.
 */
#include "Interface/Registration/IcpResultPage.h"

#include <QGroupBox>
#include <QTextEdit>
#include <QVBoxLayout>
#include <qwt_plot.h>

#include "Interface/Common/ResidualsHistogram.h"

namespace {
constexpr int kResidualBins = 128;
}

IcpResultPage::IcpResultPage(QWidget* parent) : StyledWizardPage(parent)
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

void IcpResultPage::clearResults()
{
    mText->clear();
    // Rtti_PlotItem matches every item, and true deletes them, so pointers to old histograms end
    // here.
    mPlot->detachItems(QwtPlotItem::Rtti_PlotItem, true);
}

void IcpResultPage::plotResiduals(const std::vector<double>& distances, const QString& unitSuffix)
{
    mPlot->setTitle(tr("Global residuals histogram"));
    mPlot->setAxisTitle(QwtPlot::yLeft, tr("Points"));
    mPlot->setAxisTitle(QwtPlot::xBottom, tr("Residuals ") + unitSuffix);
    if (!distances.empty()) {
        // The Map only views the vector's memory; assigning it to a VectorXd copies the distances.
        // The attached histogram belongs to the plot from then on.
        const Eigen::VectorXd values =
            Eigen::Map<const Eigen::VectorXd>(distances.data(), static_cast<Eigen::Index>(distances.size()));
        (new ResidualsHistogram(values, kResidualBins))->attach(mPlot);
    }
    // Needed without distances too, so that an old picture disappears.
    mPlot->replot();
}
