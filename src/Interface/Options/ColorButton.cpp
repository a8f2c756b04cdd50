/*
 * Shows a colour as the button's background and replaces it when a click yields a valid one.
 */
#include "Interface/Options/ColorButton.h"

#include <QColorDialog>

namespace {

// One picker shared by every button, so setPicker affects existing buttons too.
ColorButton::Picker& picker()
{
    static ColorButton::Picker current;
    return current;
}

} // namespace

ColorButton::ColorButton(const QString& colorText, QWidget* parent) : QPushButton(parent)
{
    show(colorText);
    connect(this, &QPushButton::clicked, this, &ColorButton::pick);
}

void ColorButton::setPicker(Picker p) { picker() = std::move(p); }

void ColorButton::show(const QString& colorText)
{
    mColor = QColor(colorText);
    setStyleSheet(QStringLiteral("background-color: %1").arg(colorText));
}

void ColorButton::pick()
{
    const QColor chosen = picker() ? picker()(mColor, this) : QColorDialog::getColor(mColor, this);
    if (!chosen.isValid())
        return;
    // The button is restyled before the signal, so receivers already find the new value in
    // color().
    show(chosen.name());
    emit colorChosen(chosen.name());
}
