#pragma once
// The ground grid of the 3-D view: two families of lines in the ground
// plane, centred on the grid's centre, 16 x size long and 4 units apart.
// In the logo style (while the workspace is empty) the central square is
// left open and the logo picture (":/Graphics/PelvarLogo.png", its alpha)
// is drawn there as dotted grid lines. The plane's axes are read from the
// scene at every update, so a changed up axis shows at the next redraw.
// Sizes below 0.25 are clamped to it (logged); the logo square is left
// empty while it has no cell.
#include <Eigen/Core>
#include <OgreColourValue.h>

#include "Rendering/SingleManualObject.h"

class OgreScene;
class QImage;

class GridRenderObject : public SingleManualObject {
    Q_OBJECT
public:
    enum Style : int { Plain = 0, Logo = 1 };

    // The scene gives the ground axes; it must outlive the grid.
    explicit GridRenderObject(const OgreScene& scene);
    ~GridRenderObject() override;

    double size() const { return mSize; }
    // These store only; the caller redraws.
    void setSize(double size) { mSize = size; }
    void setColour(const Ogre::ColourValue& colour) { mColour = colour; }
    void setCentre(const Eigen::Vector3d& centre) { mCentre = centre; }
    const Ogre::ColourValue& colour() const { return mColour; }
    const Eigen::Vector3d& centre() const { return mCentre; }
    double spacing() const { return mSpacing; }
    // Redraws when it changes; other values than Plain and Logo draw
    // nothing.
    void setStyle(int style);
    int style() const { return mStyle; }

    void update(bool redrawManualObject) override;

    // The smallest size drawn.
    static constexpr double kMinimumSize = 0.25;
    // The logo picture; registered on first use.
    static QImage logoImage();

private:
    void lineVertex(const Ogre::Vector3& position);
    void drawPlain(const Ogre::Vector3& u, const Ogre::Vector3& v);
    void drawLogo(const Ogre::Vector3& u, const Ogre::Vector3& v);

    const OgreScene& mScene;
    Eigen::Vector3d mCentre = Eigen::Vector3d::Zero();
    Ogre::ColourValue mColour = Ogre::ColourValue(0.8f, 0.8f, 0.8f, 1.0f);
    double mSize = 50.0;
    double mSpacing = 4.0;
    int mStyle = Logo;
};
