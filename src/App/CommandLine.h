#pragma once
// The desktop program's command line. Options may stand anywhere; the first
// argument that is not an option names the file to open. Arguments the
// program cannot use are collected so that the start-up can say so.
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
    // Empty when no argument names a file.
    QString file() const { return mFile; }
    // One line for each argument that is not used, with the reason.
    QStringList problems() const { return mProblems; }

private:
    bool mSoftware = false;
    bool mRestore = false;
    bool mVersion = false;
    bool mHelp = false;
    QStringList mOptions;
    QString mFile;
    QStringList mProblems;
};
