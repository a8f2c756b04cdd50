#pragma once
// A row of push buttons, each bound to a direction; a press emits it.
// Directions are Eigen doubles: the editors stay free of the 3-D engine.
#include <QWidget>

#include <Eigen/Core>

class QHBoxLayout;

class VectorWidget : public QWidget {
    Q_OBJECT
public:
    explicit VectorWidget(QWidget* parent = nullptr);

    // Appends a button with the text; pressing it emits a copy of the axis.
    void addAxisButton(const QString& text, const Eigen::Vector3d& axis);

    // ---- Aliases: other names of operations above ----
    void addVector(const QString& text, const Eigen::Vector3d& axis) { addAxisButton(text, axis); }
    // ---- end of aliases ----

signals:
    void triggered(const Eigen::Vector3d& axis);

private:
    QHBoxLayout* mLayout;
};
