/*
 * Each function creates a widget, names it after its key, connects it to the store and shows the
 * stored value. The lambdas hold the store by reference, so it must outlive the widgets. The order
 * of connecting and loading decides whether loading can write back.
 */
#include "Interface/Options/RenderingEditors.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "Interface/Options/ColorButton.h"
#include "InterfaceSettings/SettingsQt.h"

namespace RenderingEditors {

namespace {
const std::string kRendering = "Rendering";
}

ColorButton* colorButton(SettingsQt& store, const char* key, QWidget* parent)
{
    auto* button = new ColorButton(QString::fromStdString(store.getString(kRendering, key)), parent);
    button->setObjectName(key);
    // The lambda needs its own copy of the key, since the caller's pointer need not stay valid as
    // long as the widget.
    const std::string k = key;
    QObject::connect(button, &ColorButton::colorChosen, button,
                     [&store, k](const QString& name) { store.setQString(kRendering, k, name); });
    return button;
}

QDoubleSpinBox* spinBox(SettingsQt& store, const char* key, double minimum, double step, QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(key);
    box->setDecimals(2);
    box->setRange(minimum, 99.99);
    box->setSingleStep(step);
    const std::string k = key;
    QObject::connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), box,
                     [&store, k](double value) { store.setDouble(kRendering, k, value); });
    box->setValue(store.getDouble(kRendering, key));
    return box;
}

QSlider* hundredthsSlider(SettingsQt& store, const char* key, int maximum, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(key);
    slider->setRange(0, maximum);
    const float position = float(store.getDouble(kRendering, key)) * 100.0f;
    // Clamping to one step beyond each end keeps the conversion to int in range, and the slider
    // then applies its own limits. With a maximum of 100, a stored 1.5 gives 150, is cut to 101
    // and shows as 100; 0.256 shows as 25. Infinity or NaN shows as 0.
    slider->setValue(std::isfinite(position) ? int(std::clamp(position, -1.0f, float(maximum) + 1.0f)) : 0);
    const std::string k = key;
    QObject::connect(slider, &QSlider::sliderMoved, slider,
                     [&store, k](int position) { store.setDouble(kRendering, k, double(float(position) / 100.0f)); });
    return slider;
}

QCheckBox* checkBox(SettingsQt& store, const char* key, const QString& text, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(key);
    const std::string k = key;
    // toggled fires only on a change, and a new box is unchecked, so loading a stored true writes
    // it back and loading false writes nothing.
    QObject::connect(box, &QCheckBox::toggled, box, [&store, k](bool on) { store.setBool(kRendering, k, on); });
    box->setChecked(store.getBool(kRendering, key));
    return box;
}

} // namespace RenderingEditors
