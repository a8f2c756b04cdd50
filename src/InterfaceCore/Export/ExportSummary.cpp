#include "InterfaceCore/Export/ExportSummary.h"

void ExportSummary::merge(const ExportSummary& other)
{
    mWritten.insert(mWritten.end(), other.mWritten.begin(), other.mWritten.end());
    mFailures.insert(mFailures.end(), other.mFailures.begin(), other.mFailures.end());
}

std::string ExportSummary::message() const
{
    std::string text;
    for (const std::string& line : mFailures) {
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return text;
}
