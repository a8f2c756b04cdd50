/*
 * Checks a whole script before any of it runs. parse splits the bytes at line feeds, decodes the
 * lines that are not skipped and looks up what commandName cuts from each in the accepted names;
 * the first bad line discards those already collected. It does not call normalisePathSeparators,
 * so backslashes come back as written.
 */
#include "InterfaceCore/Console/ConsoleScript.h"

#include "InterfaceCore/Console/ConsoleArguments.h"

#include <QCoreApplication>
#include <QTextCodec>

using ConsoleArguments::tr;

QString ConsoleScript::normalisePathSeparators(const QString& line)
{
    QString converted = line;
    // Lines without ":\" keep their backslashes, so Lua escapes such as \n survive there.
    if (converted.contains(QLatin1String(":\\")))
        converted.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return converted;
}

QString ConsoleScript::commandName(const QString& line)
{
    // The bracket wins even after a blank: save ("x") yields "save " with the blank, which does
    // not equal "save".
    int end = line.indexOf(QLatin1Char('('));
    if (end < 0)
        end = line.indexOf(QLatin1Char(' '));
    return end < 0 ? line : line.left(end);
}

ConsoleScript ConsoleScript::parse(const QByteArray& bytes, const QStringList& acceptedNames)
{
    ConsoleScript script;
    QList<QByteArray> rawLines = bytes.split('\n');
    // A final line end ends the last line; it opens no empty one.
    if (!rawLines.isEmpty() && rawLines.last().isEmpty())
        rawLines.removeLast();
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    int index = 0; // among the lines that run
    for (QByteArray raw : rawLines) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        if (raw.isEmpty() || raw.startsWith('#'))
            continue;
        QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
        const QString line = utf8->toUnicode(raw.constData(), raw.size(), &state);
        if (state.invalidChars > 0 || raw.contains('\0')) {
            script.lines.clear();
            script.error = tr("script error: line %1 is not text").arg(index);
            return script;
        }
        const QString name = commandName(line);
        if (!acceptedNames.contains(name)) {
            script.lines.clear();
            script.error = tr("script error: invalid command at line %1: %2").arg(index).arg(name);
            return script;
        }
        script.lines.append(line);
        ++index;
    }
    return script;
}
