/*
 * Widens what QSpinBox accepts while typing: validate lets out-of-range whole numbers stand, then
 * fixup and valueFromText bring them into the range. All three rely on wholeNumber to parse the
 * text.
 */
#include "Interface/Common/ClampingSpinBox.h"

#include <algorithm>

ClampingSpinBox::ClampingSpinBox(QWidget* parent) : QSpinBox(parent)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

void ClampingSpinBox::setShownRange(int minimum, int maximum)
{
    setRange(minimum, maximum);
    setToolTip(tr("From %1 to %2").arg(minimum).arg(maximum));
}

bool ClampingSpinBox::wholeNumber(const QString& text, qlonglong& number) const
{
    QString digits = text;
    if (!prefix().isEmpty() && digits.startsWith(prefix()))
        digits.remove(0, prefix().size());
    if (!suffix().isEmpty() && digits.endsWith(suffix()))
        digits.chop(suffix().size());
    bool whole = false;
    // Fails on an empty text, on letters and on values beyond 64 bits; the callers then use the
    // QSpinBox behaviour.
    number = digits.trimmed().toLongLong(&whole);
    return whole;
}

QValidator::State ClampingSpinBox::validate(QString& text, int& position) const
{
    const QValidator::State state = QSpinBox::validate(text, position);
    if (state != QValidator::Invalid)
        return state;
    // A whole number out of range is kept while typing; editing's end
    // brings it into the range.
    qlonglong number = 0;
    return wholeNumber(text, number) ? QValidator::Intermediate : QValidator::Invalid;
}

int ClampingSpinBox::valueFromText(const QString& text) const
{
    qlonglong number = 0;
    if (!wholeNumber(text, number))
        return QSpinBox::valueFromText(text);
    // Clamped in 64 bits before the cast. In a range of 6 to 32, 5000000000 gives 32, whereas
    // casting first would lose its upper bits.
    return static_cast<int>(std::max<qlonglong>(minimum(), std::min<qlonglong>(maximum(), number)));
}

void ClampingSpinBox::fixup(QString& text) const
{
    qlonglong number = 0;
    // Prefix and suffix are put back because wholeNumber ignored them.
    if (wholeNumber(text, number))
        text = prefix() + locale().toString(valueFromText(text)) + suffix();
    else
        QSpinBox::fixup(text);
}
