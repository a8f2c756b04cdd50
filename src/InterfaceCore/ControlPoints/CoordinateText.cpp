/*
 * Converts typed text to a finite double: "12,5" gives 12.5, whereas "1,234.5" turns into
 * "1.234.5" and is refused, as is infinity.
 */
#include "InterfaceCore/ControlPoints/CoordinateText.h"

#include <cmath>
#include <limits>

#include <QLocale>

double coordinateFromText(const QString& text, bool* ok)
{
    bool converted = false;
    const double value = QLocale::c().toDouble(QString(text).replace(',', '.').trimmed(), &converted);
    converted = converted && std::isfinite(value);
    if (ok)
        *ok = converted;
    return converted ? value : std::numeric_limits<double>::quiet_NaN();
}
