/*
 * Works out the sizes, filter texts and file names behind the screenshot dialog without touching a
 * widget. The view's ratio, fixed on construction, is the object's one piece of state; the filter,
 * name and limit functions are static and depend on their arguments alone.
 */
#include "Interface/Shell/ScreenShotRules.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QStringList>

namespace {

int clampedSide(double value)
{
    const double truncated = std::trunc(value);
    return int(std::clamp(truncated, 1.0, double(ScreenShotRules::kMaximumSide)));
}

} // namespace

ScreenShotRules::ScreenShotRules(int viewWidth, int viewHeight)
    : mRatio(viewHeight > 0 ? double(viewWidth) / double(viewHeight) : 1.0)
{
}

int ScreenShotRules::heightFor(int width) const { return clampedSide(width / mRatio); }

int ScreenShotRules::widthFor(int height) const { return clampedSide(height * mRatio); }

QString ScreenShotRules::filters(bool transparent)
{
    const QString png = QCoreApplication::translate("ScreenShotDialog", "Png Image ( *.png ) ");
    const QString tiff = QCoreApplication::translate("ScreenShotDialog", "Tiff Image ( *.tiff *.tif )");
    if (transparent)
        return QStringList{png, tiff}.join(";;");
    return QStringList{QCoreApplication::translate("ScreenShotDialog", "Jpeg Image ( *.jpg *.jpeg )"), png, tiff,
                       QCoreApplication::translate("ScreenShotDialog", "Bitmap Image (*.bmp )")}
        .join(";;");
}

QString ScreenShotRules::fileName(const QString& chosen, const QString& selectedFilter)
{
    // The extension runs from the first dot to the next blank: "Tiff Image ( *.tiff *.tif )" gives
    // ".tiff", so "view" becomes "view.tiff". A filter without a dot leaves the name alone.
    const int dot = selectedFilter.indexOf('.');
    if (dot < 0)
        return chosen;
    const int blank = selectedFilter.indexOf(' ', dot);
    const QString extension = blank < 0 ? selectedFilter.mid(dot) : selectedFilter.mid(dot, blank - dot);
    return chosen.endsWith(extension, Qt::CaseSensitive) ? chosen : chosen + extension;
}

// Negative sides count as 0, as their conversion to unsigned would otherwise wrap to a huge
// number.
bool ScreenShotRules::fits(int width, int height, unsigned limit)
{
    return limit == 0 || (unsigned(std::max(width, 0)) <= limit && unsigned(std::max(height, 0)) <= limit);
}
