#pragma once
// A set of points drawn as a point list, coloured per point, by a scalar
// ramp (blue at the smallest value to white at the largest) or uniformly,
// that picks the point nearest to a ray: the preview of point-cloud
// alignment. The pick radius is the mean distance of each point to its
// nearest neighbour.
//
// Points are in project coordinates, doubles. With a render frame the root
// node sits at the points' mean through it and the vertices are written
// relative to that; without one, at the parent's origin as they are.
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <OgreColourValue.h>
#include <OgreMaterial.h>
#include <OgrePrerequisites.h>

#include "Rendering/AbstractRenderObject.h"
#include "Rendering/PickingView.h"

class RenderFrame;

class PointCloudAlignRenderObject : public AbstractRenderObject {
    Q_OBJECT
public:
    using ByteMatrix = Eigen::Matrix<std::uint8_t, Eigen::Dynamic, Eigen::Dynamic>;

    enum ColourMode : int { PointColours = 1, ScalarRamp = 2 };

    // The frame (the scene's), when given, must outlive the object.
    explicit PointCloudAlignRenderObject(const std::string& name, const RenderFrame* frame = nullptr);
    ~PointCloudAlignRenderObject() override;

    // Copy the points (one per column) and recompute the pick radius.
    void setPoints(const Eigen::MatrixXd& points);
    void setPoints(const std::vector<Eigen::Vector3d>& points);
    // The setters below store only; the caller then calls update(true).
    void setPointColours(const ByteMatrix& colours) { mColours = colours; }
    // Also recomputes the smallest and largest value.
    void setScalars(const std::vector<float>& scalars);
    // 1 per-point colours, 2 scalar ramp, anything else uniform.
    void setColourMode(int mode) { mColourMode = mode; }
    void setUniformColour(const Ogre::ColourValue& colour) { mUniformColour = colour; }
    void setPointSize(double size) { mPointSize = size; }

    Eigen::MatrixXd pointPositions() const { return mPoints; }
    ByteMatrix pointColours() const { return mColours; }
    float scalarMinimum() const { return mScalarMinimum; }
    float scalarMaximum() const { return mScalarMaximum; }
    float pickRadius() const { return mPickRadius; }
    int colourMode() const { return mColourMode; }
    // The colour of point i as drawn.
    Ogre::ColourValue pointColour(Eigen::Index i) const;

    // The point within the pick radius of the ray's line (twice the radius
    // when none is) that lies in front of the origin and is nearest to it.
    bool findPointOnRay(const PickingRay& ray, Eigen::Vector3d& point) const;

    void update(bool redrawManualObject) override;
    Ogre::SceneNode* addToScene(Ogre::SceneManager* sceneManager, Ogre::SceneNode* parent) override;
    void removeFromScene(Ogre::SceneManager* sceneManager) override;
    // Hides or shows the points.
    void setVisible(bool visible) override;
    bool isVisible() const override { return mVisible; }
    Ogre::SceneNode* sceneNode() const override { return mRootNode; }
    Ogre::ManualObject* manualObject() const { return mManualObject; }
    const Ogre::MaterialPtr& material() const { return mMaterial; }

    static constexpr float kDefaultPickRadius = 0.1f;

private:
    void updatePickRadius();
    void destroySceneObjects();

    Eigen::MatrixXd mPoints = Eigen::MatrixXd(3, 0);
    ByteMatrix mColours = ByteMatrix(3, 0);
    std::vector<float> mScalars;
    float mScalarMinimum;
    float mScalarMaximum;
    const RenderFrame* mFrame;
    Ogre::SceneManager* mSceneManager = nullptr;
    Ogre::SceneNode* mRootNode = nullptr;
    Ogre::ManualObject* mManualObject = nullptr;
    Ogre::MaterialPtr mMaterial;
    double mPointSize = 1.0;
    Ogre::ColourValue mUniformColour = Ogre::ColourValue(1, 1, 1, 1);
    float mPickRadius = kDefaultPickRadius;
    int mColourMode = 0;
    bool mVisible = true;
};
