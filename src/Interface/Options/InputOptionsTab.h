#pragma once
// The options dialog's "Input" tab: the camera's top and zoom speeds
// (Rendering/CameraTopSpeed, CameraZoomSpeed, within the store's ranges)
// and the ten keys of camera navigation ("KeyBinding" category), each
// changed through KeyboardInputDialog. The buttons follow every write of a
// binding key; the active viewport's camera reloads its bindings then.
#include <QFrame>
#include <QMap>

#include <functional>

class QDoubleSpinBox;
class QPushButton;
class RenderDocument;
class SettingsQt;
class ApplicationContext;

class InputOptionsTab : public QFrame {
    Q_OBJECT
public:
    InputOptionsTab(SettingsQt& store, const ApplicationContext& context, std::function<RenderDocument*()> renderDocument,
                    QWidget* parent = nullptr);

    void updateKeyButtons();
    // The button of a binding by its "KeyBinding" key (e.g. "Camera_Pan").
    QPushButton* button(const QString& key) const;
    QDoubleSpinBox* topSpeedBox() const { return mTopSpeed; }
    QDoubleSpinBox* zoomSpeedBox() const { return mZoomSpeed; }

private:
    void onButtonClicked(QPushButton* target);
    void onValueChanged();

    SettingsQt& mStore;
    const ApplicationContext& mContext;
    std::function<RenderDocument*()> mRenderDocument;
    QMap<int, QPushButton*> mBindings;
    QMap<int, QString> mKeys;
    QDoubleSpinBox* mTopSpeed;
    QDoubleSpinBox* mZoomSpeed;
};
