// Deep copies of cameras and their sparse cloud: the same records, and no
// link from the copy back to the originals.
#include "SceneTestSupport.h"

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "DozuViD/ReconstructionCopy.h"

#include <Eigen/Geometry>

#include <set>

using namespace DozuViD;
using VeskCore::Pointer0;

namespace {

// Two cameras seeing three points; each point owns one keypoint per camera,
// conjugate to each other, and camera a keeps one unmatched keypoint.
struct CopyScene {
    // Members are released in reverse order of declaration: the cloud's pointer first, then those
    // of b and a, and the calibration's last.
    Pointer0<CameraCalibration> calibration{new CameraCalibration};
    Pointer0<Camera> a{new Camera}, b{new Camera};
    Pointer0<PointCloud> cloud{new PointCloud};

    CopyScene()
    {
        // Focal length 1000 and principal point (500, 400), the middle of the 1000 x 800 picture
        // set below.
        Eigen::MatrixXd K(3, 3);
        K << 1000, 0, 500, 0, 1000, 400, 0, 0, 1;
        calibration->setK(K);
        calibration->setWidth(1000);
        calibration->setHeight(800);
        // Both cameras get the same calibration object, not equal ones; the first test relies on
        // this when it expects a single copied calibration.
        for (Camera* c : {a.get(), b.get()}) {
            c->setImagePath("/photos/img" + std::to_string(c->getId()) + ".jpg", 1000, 800);
            c->setCalibration(calibration);
        }
        a->setRotation(Eigen::MatrixXd::Identity(3, 3));
        a->setTranslation(Eigen::Vector3d(0, 0, 5));
        b->setRotation(Eigen::AngleAxisd(0.1, Eigen::Vector3d::UnitY()).toRotationMatrix());
        b->setTranslation(Eigen::Vector3d(-1, 0, 5));
        a->addNeighbor(b.get());
        b->addNeighbor(a.get());
        // The neighbour link is set both ways, but the connection from a's side only, so the tests
        // ask isConnectedTo() of the copy of a.
        a->addConnectedCamera(b.get());
        a->setMask(VeskCore::BitArray2d(1000, 800));
        // All entries stay zero but the first, which is set to i + 1 for each point. The three
        // points thus carry 1, 2 and 3, and a copy that mixed up their keypoints would show it.
        float descriptor[FeaturePointFrame::kDescriptorSize] = {};
        for (int i = 0; i < 3; ++i) {
            Point* p = new Point;
            p->setPosition(0.1 * i, -0.2 * i, 0.3 * i);
            p->setColor(10 * i, 255, 7);
            FeaturePointFrame* keys[2] = {};
            int k = 0;
            for (Camera* c : {a.get(), b.get()}) {
                Eigen::Vector2d x;
                c->projectPoint(Eigen::Vector3d(p->getPosition()), x, false);
                c->addPoint(p, x);
                p->addCamera(c);
                descriptor[0] = static_cast<float>(i + 1);
                keys[k] = new FeaturePointFrame(Pointer0<Camera>(c), static_cast<float>(x.x()),
                                                static_cast<float>(x.y()), 2, 0.5f, descriptor, 0.1f, true, 1);
                // keys[0] is the keypoint of a and keys[1] that of b. The index moves on only
                // here, after the new keypoint was stored at the same position.
                p->addFeaturePoint(keys[k++]);
            }
            keys[0]->addConjugate(keys[1]);
            keys[1]->addConjugate(keys[0]);
            cloud->addPoint(p);
        }
        a->getFeaturePoints().push_back(
            new FeaturePointFrame(Pointer0<Camera>(a.get()), 5, 6, 1, 0, descriptor, 0.2f, true, 0));
        // This link goes one way. The point's keypoint gains no second conjugate, which is why the
        // tests can expect exactly one conjugate on each keypoint of a point.
        a->getFeaturePoints().back()->addConjugate(cloud->getPoints()[0]->getFeaturePoints().back());
        // These values describe the whole cloud, so they are set once the three points are in it.
        cloud->setReprojectionError(0.75);
        cloud->computeBoundingBox(Eigen::MatrixXd::Identity(3, 3), 1, 0.05f);
        cloud->computeMeanPointRadius();
    }

    // The saved form serves as the measure of equality. The order cloud, a, b matters: copies must
    // be saved in the same order to compare with it.
    std::vector<char> bytes() const { return SceneTest::saveObjects({cloud.get(), a.get(), b.get()}); }
};

std::set<const void*> copyKeypointsOf(const Camera& camera, const PointCloud& cloud)
{
    // Gathers addresses, not values, because the tests ask whether two links lead to the same
    // object. A keypoint listed by both the camera and a point is held once.
    std::set<const void*> out(camera.getFeaturePoints().begin(), camera.getFeaturePoints().end());
    for (const Point* p : cloud.getPoints())
        out.insert(p->getFeaturePoints().begin(), p->getFeaturePoints().end());
    return out;
}

} // namespace

TEST(ReconstructionCopy, EqualRecordsLinkedAmongTheCopiesOnly)
{
    VeskTest::LogCapture log;
    CopyScene scene;
    // Taken before the copy is made, so that the comparison also notices a copy that alters its
    // source.
    const std::vector<char> before = scene.bytes();
    ReconstructionCopy copy({scene.a.get(), scene.b.get()}, scene.cloud.get());
    ASSERT_EQ(copy.cameras().size(), 2u);
    Camera* a = copy.cameras()[0].get();
    Camera* b = copy.cameras()[1].get();
    ASSERT_TRUE(a && b && copy.cloud());
    EXPECT_EQ(copy.copyOf(scene.a.get()), a);
    EXPECT_EQ(copy.copyOf(nullptr), nullptr);
    // Equal bytes show equal records. They do not show which object a link leads to, so the checks
    // below compare pointers.
    EXPECT_EQ(SceneTest::saveObjects({copy.cloud().get(), a, b}), before);
    ASSERT_TRUE(a->getCalibration());
    EXPECT_NE(a->getCalibration().get(), scene.calibration.get());
    EXPECT_EQ(b->getCalibration().get(), a->getCalibration().get()) << "one copy for the cameras sharing one";
    EXPECT_TRUE(a->getCalibration()->getK().isApprox(scene.calibration->getK()));
    EXPECT_EQ(a->getNeighbors(), std::vector<Camera*>{b});
    EXPECT_TRUE(a->isConnectedTo(b));
    EXPECT_FALSE(a->isConnectedTo(scene.b.get()));

    const std::set<Camera*> copies{a, b};
    const std::set<const void*> originalKeys = copyKeypointsOf(*scene.a, *scene.cloud);
    std::set<const void*> copiedKeys = copyKeypointsOf(*a, *copy.cloud());
    const std::set<const void*> bKeys = copyKeypointsOf(*b, *copy.cloud());
    copiedKeys.insert(bKeys.begin(), bKeys.end());
    ASSERT_EQ(copy.cloud()->size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Points are compared by position, so the copied cloud has to keep the order of the
        // original.
        const Point* from = scene.cloud->getPoints()[i];
        const Point* to = copy.cloud()->getPoints()[i];
        EXPECT_NE(from, to);
        EXPECT_EQ(to->getId(), from->getId());
        EXPECT_EQ(to->getCameras(), (Point::CameraSet{a, b}));
        for (const auto& observation : to->getObservations())
            EXPECT_TRUE(copies.count(observation.first));
        ASSERT_EQ(to->getFeaturePoints().size(), 2u);
        // Walks the original's keypoints in step with the copy's. Both lists hold two entries, the
        // copy's by the assertion above, so the iterator is valid at each comparison.
        auto original = from->getFeaturePoints().begin();
        for (const FeaturePointFrame* key : to->getFeaturePoints()) {
            EXPECT_EQ(key->getPoint(), to);
            EXPECT_TRUE(copies.count(key->getCamera()));
            EXPECT_EQ(key->getIds(), (*original)->getIds());
            EXPECT_EQ(key->getDescriptor()[0], (*original)->getDescriptor()[0]);
            // The first check rejects a keypoint shared with the original; the conjugate check
            // further down rejects a new keypoint that still links to an old one.
            EXPECT_FALSE(originalKeys.count(key));
            ASSERT_EQ(key->getConjugates().size(), 1u);
            EXPECT_TRUE(copiedKeys.count(key->getConjugates().front()));
            ++original;
        }
    }
    for (Camera* c : copies)
        for (const Camera::Observation& o : c->getPoints())
            EXPECT_EQ(copy.cloud()->indexOfPoint(o.first) < 3, true);
    // The keypoint that belongs to a alone is copied too, and its one-way link now leads to the
    // last keypoint of the copied first point.
    ASSERT_EQ(a->getFeaturePoints().size(), 1u);
    EXPECT_EQ(a->getFeaturePoints()[0]->getConjugates().front(), copy.cloud()->getPoints()[0]->getFeaturePoints().back());
}

TEST(ReconstructionCopy, ChangingOrDestroyingTheCopyLeavesTheOriginals)
{
    VeskTest::LogCapture log;
    CopyScene scene;
    const std::vector<char> before = scene.bytes();
    const std::size_t conjugates = scene.a->getFeaturePoints()[0]->getConjugates().size();
    {
        // The copy lives only in this inner scope, so the checks after it run once the copy is
        // destroyed.
        ReconstructionCopy copy({scene.a.get(), scene.b.get()}, scene.cloud.get());
        copy.cameras()[0]->translate(1, 2, 3);
        copy.cloud()->translate(1, 0, 0, true);
        copy.cloud()->getPoints()[0]->setColor(1, 2, 3);
        copy.cameras()[1]->clearPoints();
        Eigen::MatrixXd K = copy.cameras()[0]->getK();
        K(0, 0) = 1500;
        copy.cameras()[0]->getCalibration()->setK(K);
        // Makes sure the changes did reach the copy; otherwise the unchanged originals below would
        // prove nothing.
        EXPECT_NE(SceneTest::saveObjects({copy.cloud().get(), copy.cameras()[0].get(), copy.cameras()[1].get()}),
                  before);
    }
    EXPECT_EQ(scene.bytes(), before);
    EXPECT_EQ(scene.a->getFeaturePoints()[0]->getConjugates().size(), conjugates);
    // Destroying a copied keypoint must not have removed a link between the originals.
    for (const Point* p : scene.cloud->getPoints())
        for (const FeaturePointFrame* key : p->getFeaturePoints())
            EXPECT_EQ(key->getConjugates().size(), 1u);
    // The calibration must list the two original cameras and no others: no copy may remain
    // attached, and destroying the copies may not detach an original. Sets are compared because
    // the order of the list does not matter.
    const std::vector<Camera*> attached = scene.calibration->getAttachedCameras();
    EXPECT_EQ(std::set<Camera*>(attached.begin(), attached.end()), (std::set<Camera*>{scene.a.get(), scene.b.get()}));
}

TEST(ReconstructionCopy, CamerasOutsideTheCopyAreLeftOut)
{
    VeskTest::LogCapture log;
    CopyScene scene;
    // Only a is copied, although neighbours, connections, points and conjugates refer to b. Each
    // such reference has to be dropped, not left pointing at the original b.
    ReconstructionCopy copy({scene.a.get()}, scene.cloud.get());
    Camera* a = copy.cameras()[0].get();
    EXPECT_TRUE(a->getNeighbors().empty());
    EXPECT_FALSE(a->isConnectedTo(scene.b.get()));
    for (const Point* p : copy.cloud()->getPoints()) {
        EXPECT_EQ(p->getCameras(), Point::CameraSet{a});
        EXPECT_EQ(p->getObservations().size(), 1u);
        ASSERT_EQ(p->getFeaturePoints().size(), 1u);
        EXPECT_TRUE(p->getFeaturePoints().front()->getConjugates().empty());
    }
    // Points that b also sees are kept with a as their one camera, so the copy of a still observes
    // three.
    EXPECT_EQ(a->getPoints().size(), 3u);
}
