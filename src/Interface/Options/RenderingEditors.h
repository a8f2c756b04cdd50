#pragma once
// The editors the rendering group boxes share, each bound to one key of
// the "Rendering" settings and named after it (objectName = key). Every
// edit is written at once; the store's change notification takes it to the
// 3-D view.
class ColorButton;
class QCheckBox;
class QDoubleSpinBox;
class QSlider;
class QString;
class QWidget;
class SettingsQt;

namespace RenderingEditors {

// A colour button showing the stored text; a chosen colour is stored as
// its name.
ColorButton* colorButton(SettingsQt& store, const char* key, QWidget* parent);
// Two decimals, minimum to 99.99; connected before the stored value is set,
// so a stored value the box clamps or rounds is written back as shown.
QDoubleSpinBox* spinBox(SettingsQt& store, const char* key, double minimum, double step, QWidget* parent);
// Positions 0 to maximum showing the stored double x 100 (single
// precision, truncated); only dragging the handle stores position / 100.
QSlider* hundredthsSlider(SettingsQt& store, const char* key, int maximum, QWidget* parent);
// Connected before the stored state is set, like the spin box.
QCheckBox* checkBox(SettingsQt& store, const char* key, const QString& text, QWidget* parent);

} // namespace RenderingEditors
