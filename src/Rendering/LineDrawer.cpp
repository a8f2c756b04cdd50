/*
 * Writes polylines and arrows as triangle lists into a manual object that it does not own.
 * drawPolyline does all the output: it sets up the shared material, then opens one section, emits
 * the segments, then the joints, and closes it. drawArrow consists of three such calls. The
 * triangles have no width yet: their corners lie on the line's own points, and only the tangent
 * points tell the two sides apart.
 */
#include "Rendering/LineDrawer.h"

#include <OgreGpuProgramParams.h>
#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreQuaternion.h>
#include <OgreTechnique.h>

namespace {

void setThicknessParameter(Ogre::Pass* pass, double thickness)
{
    if (!pass->hasVertexProgram())
        return;
    const Ogre::GpuProgramParametersSharedPtr parameters = pass->getVertexProgramParameters();
    // Setting a named constant the program does not declare would throw, so the name is looked up
    // first.
    if (parameters && parameters->_findNamedConstantDefinition("thickness"))
        parameters->setNamedConstant("thickness", Ogre::Real(thickness));
}

// The shared line material with the states of this drawing, or null.
Ogre::MaterialPtr prepareLineMaterial(bool depthTest, double thickness)
{
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName("Line");
    if (!material || material->getNumTechniques() == 0)
        return {};
    Ogre::Technique* technique = material->getTechnique(0);
    technique->setSelfIllumination(Ogre::ColourValue::White);
    if (technique->getNumPasses() > 0) {
        Ogre::Pass* pass = technique->getPass(0);
        pass->setLightingEnabled(false);
        pass->setSceneBlending(Ogre::SBF_SOURCE_ALPHA, Ogre::SBF_SOURCE_ALPHA);
        pass->setCullingMode(Ogre::CULL_NONE);
        pass->setDepthWriteEnabled(depthTest);
        pass->setDepthCheckEnabled(depthTest);
        setThicknessParameter(pass, thickness);
    }
    // Unlike the first pass, a second pass tests and writes depth whatever depthTest says.
    if (technique->getNumPasses() > 1) {
        Ogre::Pass* pass = technique->getPass(1);
        pass->setLightingEnabled(false);
        pass->setCullingMode(Ogre::CULL_NONE);
        pass->setDepthWriteEnabled(true);
        pass->setDepthCheckEnabled(true);
        setThicknessParameter(pass, thickness);
    }
    return material;
}

} // namespace

LineDrawer::LineDrawer(Ogre::ManualObject* manualObject, bool depthTest) : mObject(manualObject), mDepthTest(depthTest)
{
}

void LineDrawer::drawPolyline(const std::vector<Ogre::Vector3>& points, bool closed)
{
    if (!mObject || points.size() < 2)
        return;
    std::vector<Ogre::Vector3> path(points);
    if (closed)
        path.push_back(points.front());
    // Fetched before begin(), so a missing material leaves the manual object without a half-built
    // section.
    const Ogre::MaterialPtr material = prepareLineMaterial(mDepthTest, mThickness);
    if (!material)
        return;
    mObject->begin(material->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST, material->getGroup());
    auto putVertex = [&](const Ogre::Vector3& position, const Ogre::Vector3& tangent) {
        mObject->position(position);
        mObject->tangent(tangent);
        mObject->colour(mColour);
    };
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const Ogre::Vector3& p = path[i];
        const Ogre::Vector3& q = path[i + 1];
        const Ogre::Vector3 d = q - p;
        // The tangent slot holds a point, not a direction. For p = (0,0,0) and q = (2,0,0), d is
        // (2,0,0): the corners at p carry (2,0,0) and (-2,0,0), those at q carry (4,0,0) and
        // (0,0,0).
        putVertex(p, p + d);
        putVertex(p, p - d);
        putVertex(q, q + d);
        putVertex(q, q + d);
        putVertex(q, q - d);
        putVertex(p, p - d);
    }
    // Each inner point joins the corners of the segment before it to those of the one after. An
    // open line of 3 points gives 2 segments and 1 joint, 18 vertices.
    for (std::size_t i = 1; i + 1 < path.size(); ++i) {
        const Ogre::Vector3& b = path[i];
        const Ogre::Vector3 d1 = b - path[i - 1];
        const Ogre::Vector3 d2 = path[i + 1] - b;
        putVertex(b, b + d1);
        putVertex(b, b - d1);
        putVertex(b, b + d2);
        putVertex(b, b + d2);
        putVertex(b, b - d2);
        putVertex(b, b - d1);
    }
    mObject->end();
}

void LineDrawer::drawArrow(const Ogre::Vector3& from, const Ogre::Vector3& to, const Ogre::Vector3& barbAxis)
{
    drawPolyline({from, to}, false);
    const Ogre::Real length = (to - from).length();
    const Ogre::Vector3 back = from - to;
    Ogre::Vector3 axis = barbAxis;
    // normalise() returns the former length, so a zero axis gives 0; both barbs then lie back
    // along the shaft unrotated.
    const bool rotates = axis.normalise() > 0;
    for (const double degrees : {30.0, -30.0}) {
        Ogre::Vector3 barb = back;
        if (rotates)
            barb = Ogre::Quaternion(Ogre::Radian(Ogre::Real(degrees * Ogre::Math::fDeg2Rad)), axis) * back;
        barb.normalise();
        // From (0,0,0) to (10,0,0) about the z axis, the +30 degree barb is 0.3 long and ends near
        // (9.74, -0.15, 0).
        drawPolyline({to, to + barb * (0.03f * length)}, false);
    }
}
