#pragma once
// Three labelled double spin boxes for x, y and z ("X", "Y", "Z" unless set),
// each with a SpinBoxDragBehavior of its own. setValue sets the three boxes
// with their signals blocked, then emits valueChanged once with the three
// values, changed or not; a user's edit of one box emits it too. Positions
// are doubles, as the project keeps them.
#include <Eigen/Core>
#include <QWidget>

#include <array>

class QDoubleSpinBox;
class QLabel;
class SpinBoxDragBehavior;

class CoordinatesWidget : public QWidget {
    Q_OBJECT
public:
    explicit CoordinatesWidget(QWidget* parent = nullptr);

    Eigen::Vector3d value() const;
    void setValue(const Eigen::Vector3d& coordinates);
    void setValue(double x, double y, double z);

    void setRange(const Eigen::Vector3d& min, const Eigen::Vector3d& max);
    void setSingleStep(const Eigen::Vector3d& step);
    void setDecimals(int precision);
    void setLabels(const QString& x, const QString& y, const QString& z);
    void setSpinBoxDraggable(bool draggable);

    QDoubleSpinBox* spinBox(int axis) const { return mBoxes[static_cast<std::size_t>(axis)]; }
    QLabel* label(int axis) const { return mLabels[static_cast<std::size_t>(axis)]; }

signals:
    void valueChanged(const Eigen::Vector3d& coordinates);

private:
    std::array<QDoubleSpinBox*, 3> mBoxes{};
    std::array<QLabel*, 3> mLabels{};
    std::array<SpinBoxDragBehavior*, 3> mDrags{};
};
