/*
 * Turns the bytes of a point file into named 3D points, all or nothing. parse walks the lines
 * once, checks that a line is text before cutting it into fields, then converts the coordinates
 * through toPointCoordinate. The first line to fail a check ends the walk with no points and an
 * error naming it.
 */
#include "InterfaceCore/Console/ConsolePointList.h"

#include <cmath>
#include <string>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QTextCodec>

#include "VeskCore/Utils/TextFields.h"

namespace {

bool toPointCoordinate(const std::string& text, double& value)
{
    bool ok = false;
    value = QByteArray::fromStdString(text).toDouble(&ok); // C locale
    return ok && std::isfinite(value);
}

} // namespace

ConsolePointList ConsolePointList::parse(const QByteArray& bytes)
{
    ConsolePointList list;
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    int number = 0;
    for (QByteArray raw : bytes.split('\n')) {
        // Counted before blank lines are skipped, so an error gives the line's place in the file,
        // from 1.
        ++number;
        if (raw.endsWith('\r'))
            raw.chop(1);
        if (raw.trimmed().isEmpty())
            continue;
        const auto fail = [&list, number](const char* why) {
            list.points.clear();
            list.error = QCoreApplication::translate("ConsoleCommands", "error: line %1 of the point list %2")
                             .arg(number)
                             .arg(QCoreApplication::translate("ConsoleCommands", why));
            return list;
        };
        QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
        utf8->toUnicode(raw.constData(), raw.size(), &state);
        // NUL is valid UTF-8 and is not counted as invalid, hence its own test.
        if (state.invalidChars > 0 || raw.contains('\0'))
            return fail("is not text");
        std::vector<std::string> fields = VeskCore::splitTextFieldsPerRun(raw.toStdString());
        VeskCore::splitQuotedFields(fields, 4);
        if (fields.size() != 4)
            return fail("is not a name and three coordinates");
        Point point;
        point.name = QString::fromStdString(fields[0]);
        for (int i = 0; i < 3; ++i)
            if (!toPointCoordinate(fields[i + 1], point.position[i]))
                return fail("holds a coordinate that is not a number");
        list.points.append(point);
    }
    return list;
}
