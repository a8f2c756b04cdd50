#pragma once
// What the last page of a reconstruction wizard says about a run that did
// not succeed: an abort the user asked for is told apart from a failure by
// the run summary's termination, and says what the project kept and that
// Back leads to the run page again. Widget-free, so that it is checked
// without a window.
#include <QString>

namespace VeskCore {
struct RunSummary;
}

namespace RunOutcomeText {

bool isAbort(const VeskCore::RunSummary& summary);

// The page's title and subtitle after an abort.
QString abortedTitle();
QString abortedSubtitle();
// "<what> was aborted." and the kept part, then the offer to go back.
QString aborted(const QString& what, const QString& kept);
// A failure's explanation followed by the summary's reason, when it gives
// one.
QString failed(const QString& explanation, const VeskCore::RunSummary& summary);

} // namespace RunOutcomeText
