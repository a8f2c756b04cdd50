#pragma once
// Lines of a constant width on screen, drawn into a manual object with the
// "Line" material: every segment is a quad of six vertices (position,
// tangent point, colour) that the material's vertex program widens, and
// every inner point gets two more triangles that close the joint. Made on
// the stack for one update; the caller clears the manual object first.
// Without the "Line" material nothing is drawn.
//
// The material is shared: each call writes its states (depth test, the
// thickness) into it, so the last drawn thickness holds for every user.
#include <vector>

#include <OgreColourValue.h>
#include <OgrePrerequisites.h>
#include <OgreVector.h>

class LineDrawer {
public:
    // depthTest: whether the first pass tests and writes depth.
    LineDrawer(Ogre::ManualObject* manualObject, bool depthTest);

    void setColour(const Ogre::ColourValue& colour) { mColour = colour; }
    const Ogre::ColourValue& colour() const { return mColour; }
    // Stores t / 100000 (0.3 becomes 0.000003, 3 pixels).
    void setThickness(double t) { mThickness = t / 100000.0; }
    double thickness() const { return mThickness; }

    // Fewer than two points draw nothing; closed returns to the first.
    void drawPolyline(const std::vector<Ogre::Vector3>& points, bool closed);
    // The shaft and two barbs of 0.03 of its length, 30 degrees either side
    // about barbAxis.
    void drawArrow(const Ogre::Vector3& from, const Ogre::Vector3& to, const Ogre::Vector3& barbAxis);

    static constexpr double kDefaultThickness = 0.000003;

private:
    Ogre::ManualObject* mObject;
    bool mDepthTest;
    Ogre::ColourValue mColour = Ogre::ColourValue(1, 1, 1, 1);
    double mThickness = kDefaultThickness;
};
