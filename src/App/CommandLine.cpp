#include "App/CommandLine.h"

namespace {

// Options that take the next argument as their value.
const QStringList kWithValue{"-settings"};
const QStringList kFlags{"--software", "--restore", "--version"};
const QStringList kTestFlags{"--crash-now", "--crash-now-throw", "--crash-now-in-event", "--test-auto-close"};

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments, bool testOptions)
{
    CommandLine line;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (kWithValue.contains(argument)) {
            if (i + 1 < arguments.size())
                ++i;
            else
                line.mProblems << QStringLiteral("%1 needs a file name; ignored.").arg(argument);
            continue;
        }
        if (argument.startsWith('-') && argument.size() > 1) {
            if (kFlags.contains(argument) || (testOptions && kTestFlags.contains(argument)))
                line.mOptions << argument;
            else
                line.mProblems << QStringLiteral("Unknown option %1; ignored.").arg(argument);
            continue;
        }
        if (line.mFile.isEmpty())
            line.mFile = argument;
        else
            line.mProblems << QStringLiteral("Only one file opens at a time: %1 is not opened.").arg(argument);
    }
    line.mSoftware = line.mOptions.contains("--software");
    line.mRestore = line.mOptions.contains("--restore");
    line.mVersion = line.mOptions.contains("--version");
    return line;
}
