#pragma once
// The screenshot dialog's rules, without a window: a size kept at the 3-D
// view's aspect ratio, the file types offered with and without a
// transparent background, the name a chosen file gets from its type, and
// which sizes the graphics adapter renders.
#include <QString>

class ScreenShotRules {
public:
    // The largest width and height the dialog offers.
    static constexpr int kMaximumSide = 20480;

    // The view's size in pixels; its ratio is 1 when the height is not
    // above 0.
    ScreenShotRules(int viewWidth, int viewHeight);
    double aspectRatio() const { return mRatio; }

    // The other side at the view's ratio, truncated, within 1..kMaximumSide.
    int heightFor(int width) const;
    int widthFor(int height) const;

    // The name filters joined with ";;", the preselected one first: PNG and
    // TIFF, which keep the alpha channel, for a transparent background;
    // JPEG, PNG, TIFF and BMP otherwise.
    static QString filters(bool transparent);
    // The name with the filter's first extension appended, unless it ends
    // with it already (case-sensitive).
    static QString fileName(const QString& chosen, const QString& selectedFilter);
    // Whether the adapter renders the size; a limit of 0 is unknown and
    // refuses nothing.
    static bool fits(int width, int height, unsigned limit);

private:
    double mRatio;
};
