#pragma once
// The rendering options' "Viewport" group: the 3-D view's background colour
// (Rendering/ViewportBackgroundColor) and the ghosts' transparency
// (Rendering/GhostsAlpha, 0.25 to 1 in hundredths). The slider is connected
// before it takes the stored value, so building the box writes the value
// back as the slider holds it unless it stays at 25.
#include <QGroupBox>

class ColorButton;
class QSlider;
class SettingsQt;

class ViewPortOptionsGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit ViewPortOptionsGroupBox(SettingsQt& store, QWidget* parent = nullptr);

    ColorButton* backgroundColorButton() const { return mBackground; }
    QSlider* ghostsAlphaSlider() const { return mGhostsAlpha; }

private:
    ColorButton* mBackground;
    QSlider* mGhostsAlpha;
};
