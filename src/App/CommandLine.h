#pragma once
// The desktop program's command line. Options may stand anywhere; the
// arguments that are not options name the files to open, the first one
// first. The toolkit's own options (-platform, -style, -display, ...) are
// passed over with their values, as the toolkit takes them; an option
// neither knows is collected, so that the start-up can refuse it before it
// needs a display.
#include <QString>
#include <QStringList>

class CommandLine {
public:
    // arguments: the program's path first. moreFlags: options without a
    // value that this build of the program knows besides its own.
    static CommandLine parse(const QStringList& arguments, const QStringList& moreFlags = {});
    // The text of --help: how to call the program and what each option does.
    static QString usage(const QString& program);

    bool software() const { return mSoftware; }
    bool restore() const { return mRestore; }
    bool version() const { return mVersion; }
    bool help() const { return mHelp; }
    bool has(const QString& option) const { return mOptions.contains(option); }
    // The first file; empty when no argument names one.
    QString file() const { return mFiles.value(0); }
    // Every file in the order given.
    QStringList files() const { return mFiles; }
    // One line for each argument that is not used, with the reason.
    QStringList problems() const { return mProblems; }
    // The options that neither the program nor the toolkit knows.
    QStringList unknownOptions() const { return mUnknown; }

private:
    bool mSoftware = false;
    bool mRestore = false;
    bool mVersion = false;
    bool mHelp = false;
    QStringList mOptions;
    QStringList mFiles;
    QStringList mProblems;
    QStringList mUnknown;
};
