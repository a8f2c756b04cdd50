#include "Interface/Wizards/RunOutcomeText.h"

#include <QCoreApplication>

#include <QStringList>

#include "VeskCore/RunSummary.h"
#include "VeskCore/StageSummaryText.h"

namespace RunOutcomeText {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("RunOutcomeText", text); }
} // namespace

bool isAbort(const VeskCore::RunSummary& summary)
{
    return summary.termination == VeskCore::RunSummary::Termination::Aborted;
}

QString abortedTitle() { return tr("Processing Aborted"); }

QString abortedSubtitle() { return tr("The run was stopped as you asked."); }

QString aborted(const QString& what, const QString& kept)
{
    return what + tr(" was aborted.\n") + kept + tr("\nPress Back to run it again, or Finish to close the wizard.");
}

QString stages(const VeskCore::RunSummary& summary)
{
    QStringList lines;
    for (const VeskCore::StageSummary& stage : summary.stages)
        lines << QString::fromStdString(VeskCore::stageLine(stage));
    return lines.join('\n');
}

namespace {
QString withStages(QString text, const VeskCore::RunSummary& summary)
{
    const QString lines = stages(summary);
    if (!lines.isEmpty())
        text += '\n' + lines;
    return text;
}
} // namespace

QString failed(const QString& explanation, const VeskCore::RunSummary& summary)
{
    QString text = explanation;
    if (!summary.message.empty())
        text += tr("\n\nReason: ") + QString::fromStdString(summary.message);
    else if (!summary.stages.empty())
        text += '\n';
    return withStages(text, summary);
}

QString succeeded(const QString& explanation, const VeskCore::RunSummary& summary)
{
    QString text = explanation;
    if (!summary.message.empty())
        text += "\n\n" + QString::fromStdString(summary.message);
    else if (!summary.stages.empty())
        text += '\n';
    return withStages(text, summary);
}

} // namespace RunOutcomeText
