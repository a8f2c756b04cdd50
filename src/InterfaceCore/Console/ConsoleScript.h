#pragma once
// A console script file: one command line a line, read strictly before any
// line runs. Empty lines and lines starting with "#" in the first column
// are skipped; every other line must start with a command name (the text
// before the first "(", else before the first blank, else the whole line)
// and be valid UTF-8 without NUL characters. A script with a bad line runs
// nothing.
#include <QByteArray>
#include <QString>
#include <QStringList>

struct ConsoleScript {
    // The lines that run, in order (line ends, LF or CRLF, removed).
    QStringList lines;
    // The "script error: ..." line of the first bad line; empty when the
    // whole script is good.
    QString error;

    bool ok() const { return error.isEmpty(); }

    // Parses the file's bytes against the accepted command names
    // (case-sensitive).
    static ConsoleScript parse(const QByteArray& bytes, const QStringList& acceptedNames);
    // A line naming a drive path ("D:\\dir") has every backslash turned
    // into a slash, as the console converts entered lines.
    static QString normalisePathSeparators(const QString& line);
    // The command name a line starts with.
    static QString commandName(const QString& line);
};
