#pragma once
// The plain picture of the cameras' positions, shown by the camera map when
// its web page cannot be had: one dot per camera (its name as the tool tip)
// on a local equirectangular plane, north up, fitted to their extent.
#include <QString>
#include <QVector>

#include "Interface/Common/GenericGraphicsView.h"

class QGraphicsScene;

class GPSPreviewWidget : public GenericGraphicsView {
    Q_OBJECT
public:
    struct Record {
        QString name;
        double latitude = 0.0;
        double longitude = 0.0;
    };

    explicit GPSPreviewWidget(QWidget* parent = nullptr);

    // Replaces the dots and fits the view to them.
    void setCameras(const QVector<Record>& cameras);
    int cameraCount() const { return mCount; }

private:
    QGraphicsScene* mScene;
    int mCount = 0;
};
