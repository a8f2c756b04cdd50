#pragma once
// The rendering options' "Sections" group: the line width of the drawing
// elements in the 3-D view (Rendering/LineWidth, 0.01 to 0.5, default 0.1),
// read when built and written back at once on every change.
#include <QGroupBox>

class ApplicationContext;
class QDoubleSpinBox;

class SectionsOptionsGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit SectionsOptionsGroupBox(const ApplicationContext& context, QWidget* parent = nullptr);

    QDoubleSpinBox* lineWidthBox() const { return mLineWidth; }

private slots:
    void onLineWidthSpinBoxValueChanged(double value);

private:
    const ApplicationContext& mContext;
    QDoubleSpinBox* mLineWidth;
};
