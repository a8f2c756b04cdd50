#include "Interface/Wizards/RunOutcomeText.h"

#include <QCoreApplication>

#include "VeskCore/RunSummary.h"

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

QString failed(const QString& explanation, const VeskCore::RunSummary& summary)
{
    if (summary.message.empty())
        return explanation;
    return explanation + tr("\n\nReason: ") + QString::fromStdString(summary.message);
}

} // namespace RunOutcomeText
