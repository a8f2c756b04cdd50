/*
 * Joins the results of several export steps and turns their failures into one bounded message.
 */
#include "InterfaceCore/Export/ExportSummary.h"

void ExportSummary::merge(const ExportSummary& other)
{
    mWritten.insert(mWritten.end(), other.mWritten.begin(), other.mWritten.end());
    mFailures.insert(mFailures.end(), other.mFailures.begin(), other.mFailures.end());
}

std::string ExportSummary::message(std::size_t maxLines) const
{
    std::string text;
    for (std::size_t i = 0; i < mFailures.size() && i < maxLines; ++i) {
        if (!text.empty())
            text += '\n';
        text += mFailures[i];
    }
    // With 25 failures and maxLines 20, the text ends in "... and 5 more".
    if (mFailures.size() > maxLines)
        text += "\n... and " + std::to_string(mFailures.size() - maxLines) + " more";
    return text;
}
