#pragma once
// The desktop program's command line. Options may stand anywhere; the
// arguments that are not options name the files to open, the first one
// first. Options the program cannot use are collected so that the start-up
// can say so.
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

private:
    bool mSoftware = false;
    bool mRestore = false;
    bool mVersion = false;
    bool mHelp = false;
    QStringList mOptions;
    QStringList mFiles;
    QStringList mProblems;
};
