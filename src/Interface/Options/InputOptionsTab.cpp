/*
 * Edits the camera's key bindings and speeds directly in the settings store, with no separate
 * apply step for the speeds. Two maps sharing the binding index link buttons to store keys. A
 * click opens the key dialog; when a KeyBinding value changes in the store, onValueChanged
 * rewrites the button texts and has the active viewport's camera controller reload its bindings.
 */
#include "Interface/Options/InputOptionsTab.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "Interface/Options/KeyCodeText.h"
#include "Interface/Options/KeyboardInputDialog.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/Viewport/Viewport.h"
#include "Interface/Common/DialogRunner.h"
#include "Workspace/ApplicationContext.h"

namespace {

// One row of the tab. The index joins mBindings and mKeys and is independent of the row order: the
// first row has index 5.
struct Binding {
    const char* label;
    int index;
    // Serves as the setting's name in the KeyBinding group and as the button's object name.
    const char* key;
};

// The rows of the tab, top to bottom, with their binding indices.
const Binding kBindings[] = {
    {QT_TRANSLATE_NOOP("InputOptionsTab", "Move Camera Forward"), 5, "Camera_MoveForward"},
    {QT_TRANSLATE_NOOP("InputOptionsTab", "Move Camera BackWard"), 4, "Camera_MoveBack"},
    {QT_TRANSLATE_NOOP("InputOptionsTab", "Move Camera Left"), 2, "Camera_MoveLeft"},
    {QT_TRANSLATE_NOOP("InputOptionsTab", "Move Camera Right"), 3, "Camera_MoveRight"},
    {QT_TRANSLATE_NOOP("InputOptionsTab", "Move Camera Up"), 0, "Camera_MoveUp"},
    {QT_TRANSLATE_NOOP("InputOptionsTab", "Move Camera Down"), 1, "Camera_MoveDown"},
    {QT_TRANSLATE_NOOP("InputOptionsTab", "Camera Speed More"), 6, "Camera_SpeedMore"},
    {QT_TRANSLATE_NOOP("InputOptionsTab", "Camera Speed Less"), 7, "Camera_SpeedLess"},
    {QT_TRANSLATE_NOOP("InputOptionsTab", "Camera Pan"), 8, "Camera_Pan"},
    {QT_TRANSLATE_NOOP("InputOptionsTab", "Camera Zoom"), 9, "Camera_Zoom"},
};

// Makes a box for one Rendering setting. The given bounds are a fallback that the store's own
// range replaces when it has one.
QDoubleSpinBox* speedBox(SettingsQt& store, const char* key, double minimum, double maximum, double step)
{
    auto* box = new QDoubleSpinBox;
    box->setObjectName(key);
    box->setDecimals(2);
    box->setSingleStep(step);
    box->setRange(minimum, maximum);
    double low = 0, high = 0;
    if (store.getRange("Rendering", key, low, high))
        box->setRange(low, high);
    // Has to follow the range: under Qt's default maximum of 99.99 a stored speed of 300 would be
    // cut down.
    box->setValue(store.getDouble("Rendering", key));
    return box;
}

} // namespace

InputOptionsTab::InputOptionsTab(SettingsQt& store, const ApplicationContext& context,
                                 std::function<RenderDocument*()> renderDocument, QWidget* parent)
    : QFrame(parent), mStore(store), mContext(context), mRenderDocument(std::move(renderDocument)),
      mTopSpeed(speedBox(store, "CameraTopSpeed", 1.0, 500.0, 1.0)),
      mZoomSpeed(speedBox(store, "CameraZoomSpeed", 0.1, 5.0, 0.1))
{
    auto* keys = new QGroupBox(tr("Input Keys"));
    auto* form = new QFormLayout(keys);
    for (const Binding& b : kBindings) {
        auto* button = new QPushButton;
        button->setObjectName(b.key);
        form->addRow(tr(b.label), button);
        mBindings.insert(b.index, button);
        mKeys.insert(b.index, QString::fromLatin1(b.key));
    }
    // Needs both maps complete, since it looks up each button's store key by index.
    updateKeyButtons();
    for (const Binding& b : kBindings)
        mStore.connectValueChanged(QStringLiteral("KeyBinding/") + b.key, this,
                                   [this](const QVariant&) { onValueChanged(); });

    // Connected after speedBox has set the stored value, so filling the box does not write back to
    // the store.
    connect(mTopSpeed, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { mStore.setDouble("Rendering", "CameraTopSpeed", v); });
    connect(mZoomSpeed, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { mStore.setDouble("Rendering", "CameraZoomSpeed", v); });
    for (QPushButton* button : mBindings)
        connect(button, &QPushButton::clicked, this, [this, button] { onButtonClicked(button); });

    auto* speeds = new QFormLayout;
    speeds->addRow(tr("Camera Max Speed"), mTopSpeed);
    speeds->addRow(tr("Camera Zoom Speed"), mZoomSpeed);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(speeds);
    layout->addWidget(keys);
    layout->addStretch();
}

// Goes from key to index to button. An unknown key yields -1, which no row uses, and so a null
// pointer.
QPushButton* InputOptionsTab::button(const QString& key) const
{
    const int index = mKeys.key(key, -1);
    return mBindings.value(index, nullptr);
}

// Rereads all bindings instead of the changed one, so a change that touches several keys still
// leaves the texts right.
void InputOptionsTab::updateKeyButtons()
{
    for (auto it = mBindings.cbegin(); it != mBindings.cend(); ++it)
        it.value()->setText(keyCodeToText(mStore.getInt("KeyBinding", mKeys.value(it.key()).toStdString())));
}

// Sets no text itself; new bindings reach the buttons through the store's change signal. The
// dialog is a local and is destroyed on return.
void InputOptionsTab::onButtonClicked(QPushButton* target)
{
    KeyboardInputDialog dialog(mStore, mBindings, mKeys, target, this);
    DialogRunner::run(mContext, dialog);
}

// The document is asked for on each change, not kept. If the getter, document, active viewport or
// controller is absent, the reload is skipped but the buttons are still refreshed.
void InputOptionsTab::onValueChanged()
{
    updateKeyButtons();
    if (RenderDocument* render = mRenderDocument ? mRenderDocument() : nullptr)
        if (Viewport* viewport = render->viewport().activeViewport())
            if (OgreCameraController* controller = viewport->cameraController())
                controller->reloadKeyBindings();
    update();
}
