#include "Interface/Options/ViewPortOptionsGroupBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QSlider>

#include "Interface/Options/ColorButton.h"
#include "Interface/Options/RenderingEditors.h"
#include "InterfaceSettings/SettingsQt.h"

ViewPortOptionsGroupBox::ViewPortOptionsGroupBox(SettingsQt& store, QWidget* parent)
    : QGroupBox(tr("Viewport"), parent),
      mBackground(RenderingEditors::colorButton(store, "ViewportBackgroundColor", this)),
      mGhostsAlpha(new QSlider(Qt::Horizontal, this))
{
    mGhostsAlpha->setObjectName("GhostsAlpha");
    mGhostsAlpha->setRange(25, 100);
    connect(mGhostsAlpha, &QSlider::valueChanged, this,
            [&store](int value) { store.setDouble("Rendering", "GhostsAlpha", value / 100.0); });
    // Truncated toward zero, then clamped by the slider.
    const double stored = store.getDouble("Rendering", "GhostsAlpha") * 100.0;
    mGhostsAlpha->setValue(stored > 1e9 ? 100 : stored < -1e9 ? 25 : int(stored));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Viewport Color:")), 0, 0);
    grid->addWidget(mBackground, 0, 1);
    grid->addWidget(new QLabel(tr("Ghosts Alpha:")), 1, 0);
    grid->addWidget(mGhostsAlpha, 1, 1);
}
