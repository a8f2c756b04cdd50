/*
 * One switch gives a modifier's flag bit and its key value the same label, so either stored form
 * reads alike; other non-zero codes go to QKeySequence.
 */
#include "Interface/Options/KeyCodeText.h"

#include <QKeySequence>
#include <QString>

QString keyCodeToText(int keyCode)
{
    switch (keyCode) {
    case Qt::ShiftModifier:
    case Qt::Key_Shift:
        return QStringLiteral("Shift");
    case Qt::ControlModifier:
    case Qt::Key_Control:
        return QStringLiteral("Ctrl");
    case Qt::AltModifier:
    case Qt::Key_Alt:
        return QStringLiteral("Alt");
    default:
        return keyCode == 0 ? QString() : QKeySequence(keyCode).toString(QKeySequence::PortableText);
    }
}
