#pragma once
// A typed coordinate: the text with every comma read as a decimal point,
// independent of the user's locale. Empty or unreadable text is not a
// number (ok false, NaN).
#include <QString>

double coordinateFromText(const QString& text, bool* ok = nullptr);
