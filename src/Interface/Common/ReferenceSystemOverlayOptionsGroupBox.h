#pragma once
// The rendering options' group of the 3-D view's reference-system overlay:
// whether it is shown (Rendering/ShowRefSystemOverlay) and its corner
// (Rendering/RefSystemOverlayPosition, 0 top left to 3 bottom right), read
// when built and written back at once on every change.
#include <QGroupBox>

class ApplicationContext;
class QCheckBox;
class QComboBox;

class ReferenceSystemOverlayOptionsGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit ReferenceSystemOverlayOptionsGroupBox(const ApplicationContext& context, QWidget* parent = nullptr);

    QCheckBox* showOverlayBox() const { return mShowOverlay; }
    QComboBox* positionBox() const { return mPosition; }

private slots:
    void showOverlayChanged();
    void positionChanged(int index);

private:
    const ApplicationContext& mContext;
    QCheckBox* mShowOverlay;
    QComboBox* mPosition;
};
