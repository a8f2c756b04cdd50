#include "App/CommandLine.h"

namespace {

// Options that take the next argument as their value.
const QStringList kWithValue{"-settings"};
const QStringList kFlags{"--software", "--restore", "--version", "--help"};

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments, const QStringList& moreFlags)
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
            if (kFlags.contains(argument) || moreFlags.contains(argument))
                line.mOptions << argument;
            else
                line.mProblems << QStringLiteral("Unknown option %1; ignored.").arg(argument);
            continue;
        }
        line.mFiles << argument;
    }
    line.mSoftware = line.mOptions.contains("--software");
    line.mRestore = line.mOptions.contains("--restore");
    line.mVersion = line.mOptions.contains("--version");
    line.mHelp = line.mOptions.contains("--help");
    return line;
}

QString CommandLine::usage(const QString& program)
{
    return QStringLiteral("Usage: %1 [options] [FILE [MODEL...]]\n"
                          "\n"
                          "Opens FILE: a project, a project to import (.qvk) or a model file; further\n"
                          "model files are added to the model's project.\n"
                          "\n"
                          "Options:\n"
                          "  --software      use software OpenGL\n"
                          "  -settings FILE  read the settings in FILE (XML) at start-up\n"
                          "  --restore       restore the default settings and exit\n"
                          "  --version       print the version and the libraries, and exit\n"
                          "  --help          print this text and exit\n"
                          "\n"
                          "--help, --version and --restore need no display.\n")
        .arg(program);
}
