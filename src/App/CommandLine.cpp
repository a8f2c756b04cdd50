/*
 * Sorts the program's arguments in a single pass into known options, files, problems and unknown
 * options. The program's own lists are consulted first and the toolkit's after them, so that a
 * toolkit option's value is not mistaken for a file. Nothing is printed or refused here; the
 * caller decides from the collected lists.
 */
#include "App/CommandLine.h"

namespace {

// Options that take the next argument as their value.
const QStringList kWithValue{"-settings"};
const QStringList kFlags{"--software", "--restore", "--version", "--help", "-h"};
// The toolkit's own options (QGuiApplication, QApplication, the X11
// platform), also written with two dashes; those that take a value take
// the next argument or one after "=".
const QStringList kToolkitWithValue{"-platform", "-platformpluginpath", "-platformtheme", "-plugin",
                                    "-qwindowgeometry", "-qwindowicon", "-qwindowtitle", "-session",
                                    "-style", "-stylesheet", "-display", "-geometry"};
const QStringList kToolkitFlags{"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync", "-qmljsdebugger"};

// How many arguments a toolkit option at arguments[i] takes up (0: it is
// none).
int toolkitOption(const QStringList& arguments, int i)
{
    // One of two leading dashes is dropped and the name is cut at "=" before the lookup.
    // "--style=fusion" is thus found as "-style" and takes up 1 argument, while "-style" followed
    // by "fusion" takes up 2. As the last argument, "-style" counts 1, so the caller never steps
    // past the end.
    QString option = arguments[i];
    if (option.startsWith("--"))
        option.remove(0, 1);
    const QString name = option.section('=', 0, 0);
    if (kToolkitFlags.contains(name))
        return 1;
    if (!kToolkitWithValue.contains(name))
        return 0;
    return option.contains('=') || i + 1 >= arguments.size() ? 1 : 2;
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments, const QStringList& moreFlags)
{
    CommandLine line;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // The value is only stepped over, to keep it out of the files; neither it nor the option
        // is stored, so has("-settings") stays false.
        if (kWithValue.contains(argument)) {
            if (i + 1 < arguments.size())
                ++i;
            else
                line.mProblems << QStringLiteral("%1 needs a file name; ignored.").arg(argument);
            continue;
        }
        // A lone "-" is not an option and ends up among the files.
        if (argument.startsWith('-') && argument.size() > 1) {
            if (kFlags.contains(argument) || moreFlags.contains(argument)) {
                line.mOptions << argument;
            } else if (const int taken = toolkitOption(arguments, i)) {
                // The loop's own ++i accounts for the option itself, so only a separate value is
                // skipped here.
                i += taken - 1;
            } else {
                line.mUnknown << argument;
            }
            continue;
        }
        line.mFiles << argument;
    }
    line.mSoftware = line.mOptions.contains("--software");
    line.mRestore = line.mOptions.contains("--restore");
    line.mVersion = line.mOptions.contains("--version");
    line.mHelp = line.mOptions.contains("--help") || line.mOptions.contains("-h");
    return line;
}

// Serves both --help and the refusal of an unknown option.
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
                          "  -h, --help      print this text and exit\n"
                          "\n"
                          "--help, --version and --restore need no display.\n")
        .arg(program);
}
