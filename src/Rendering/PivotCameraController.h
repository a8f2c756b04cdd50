#pragma once
// The pivot camera style: turns the camera around the point of the model
// that a left or middle click picks (the world origin until then), shows
// that point as a ball of constant on-screen size while dragging, and zooms
// by moving the camera along its view direction. The camera keeps its
// offset from the pivot in its own axes, so a new pivot makes no jump.
#include <memory>

#include "Rendering/OrbitCameraController.h"

class PivotMarker;

class PivotCameraController : public OrbitCameraController {
public:
    explicit PivotCameraController(ViewCamera* camera, const CameraStyleEnvironment* environment = nullptr);
    ~PivotCameraController() override;

    // Takes the marker (built by the camera controller once the scene
    // exists) and places it, hidden, at the pivot. Until then every marker
    // step is skipped.
    void setMarker(std::unique_ptr<PivotMarker> marker);
    PivotMarker* marker() const { return mMarker.get(); }
    // The ball's radius in units of 0.5 % of the viewport width.
    void setMarkerSize(float size) { mMarkerSize = size; }
    const Eigen::Vector3d& offset() const { return mOffset; }

    void mouseMoved(QMouseEvent* event) override;
    void mousePressed(QMouseEvent* event) override;
    void mouseReleased(QMouseEvent* event) override;
    void wheelMoved(QWheelEvent* event) override;

    void zoom(float amount) override;
    void syncWithCamera() override;
    void updateCamera() override;

    // Moves the pivot to the surface seen at the render widget's pixel;
    // nothing when the ray hits none. Returns whether it moved.
    bool pickPivot(double x, double y);
    // The marker's world scale that gives it its on-screen size.
    double markerScale() const;

private:
    void computeOffset();
    void placeMarker();

    Eigen::Vector3d mOffset = Eigen::Vector3d::Zero();
    std::unique_ptr<PivotMarker> mMarker;
    float mMarkerSize = 1.0f;
};
