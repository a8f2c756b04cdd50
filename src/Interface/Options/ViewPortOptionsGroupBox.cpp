/*
 * Pairs a shared colour button with a slider of its own whose positions 25 to 100 stand for 0.25
 * to 1. The slider writes on every value change, by mouse, keyboard or code.
 */
#include "Interface/Options/ViewPortOptionsGroupBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "Interface/Options/ColorButton.h"
#include "Interface/Options/RenderingEditors.h"
#include "InterfaceSettings/SettingsQt.h"

ViewPortOptionsGroupBox::ViewPortOptionsGroupBox(SettingsQt& store, QWidget* parent)
    : QGroupBox(tr("Viewport"), parent),
      mBackground(RenderingEditors::colorButton(store, "ViewportBackgroundColor", this)),
      mGhostsAlpha(new QSlider(Qt::Horizontal, this))
{
    mGhostsAlpha->setObjectName("GhostsAlpha");
    // The range is set before connecting, so the slider's move from 0 up to 25 is not stored.
    mGhostsAlpha->setRange(25, 100);
    connect(mGhostsAlpha, &QSlider::valueChanged, this,
            [&store](int value) { store.setDouble("Rendering", "GhostsAlpha", value / 100.0); });
    // Truncated toward zero, then clamped by the slider (a stored text that
    // is no number shows the lowest position).
    const double stored = store.getDouble("Rendering", "GhostsAlpha") * 100.0;
    // A stored 0.456 becomes 45 and is written back as 0.45. A stored 0.1 becomes 10, which the
    // slider holds at 25; nothing changes, so 0.1 stays stored. The upper bound of 1000 only keeps
    // the conversion to int in range.
    mGhostsAlpha->setValue(std::isfinite(stored) ? int(std::clamp(stored, 0.0, 1000.0)) : 25);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Viewport Color:")), 0, 0);
    grid->addWidget(mBackground, 0, 1);
    grid->addWidget(new QLabel(tr("Ghosts Alpha:")), 1, 0);
    grid->addWidget(mGhostsAlpha, 1, 1);
}
