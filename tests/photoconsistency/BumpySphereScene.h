/*
 * Builds a synthetic multi-view scene whose true surface is a formula, so that a reconstructed
 * mesh can be measured against it. The Scene constructor first renders and saves a photograph per
 * camera and loads it back, then links sparse surface points to the cameras that view them; the
 * second step needs the cameras of the first. Rendering, point placement and meanDistance share
 * the same radius function, which keeps photographs, points and error measure consistent. The
 * photographs are written as PNG files to the folder passed in.
 */
#pragma once
// A textured bumpy sphere with a known surface, photographed by cameras on
// a ring around it: the photographs are ray-cast from the analytic surface
// (radius 1 + a * bump(direction), albedo fixed to the surface), the
// cameras carry sparse points sampled on the surface, and the starting mesh
// is the plain unit sphere (the surface with its bumps smoothed away).
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/PhotoFile.h"
#include "DozuViD/Point.h"
#include "MobCuda/MobImage.h"
#include "VeskCore/DataTypes/Mesh.h"
#include "VeskCore/Math/CvUtils.h"
#include "photoconsistency/PhotometricMesh.h"

namespace BumpySphere {

// The defaults give 20 cameras 18 degrees apart. When the image size changes, focal has to be
// scaled with it to keep the same field of view, since it is in pixels.
struct Options {
    int cameras = 20;
    unsigned int width = 160, height = 120;
    double focal = 200.0;
    double distance = 3.5;
    double amplitude = 0.06;
    int subdivisions = 3; // icosphere level of the starting mesh
    int sparsePoints = 600;
};

inline double bump(const Eigen::Vector3d& d)
{
    // The value lies within -1.6 to 1.6, the sum of the two amplitudes. With the default amplitude
    // of 0.06 the radius therefore stays between 0.904 and 1.096, and intersect bases its bounding
    // sphere on this range.
    return std::sin(3.0 * d.x() + 1.0) * std::cos(2.5 * d.y()) + 0.6 * std::sin(3.0 * d.z() - 0.5);
}

inline double albedo(const Eigen::Vector3d& p)
{
    // Stays between 0.1 and 0.9, so rendering never clips it. It depends on the surface position
    // alone, not on the viewer, so different cameras see the same brightness at the same point.
    return 0.5 + 0.2 * std::sin(11.0 * p.x() + 3.0) * std::sin(10.0 * p.y() + 1.0) +
           0.2 * std::sin(13.0 * p.z() + 7.0 * p.x());
}

class Scene {
public:
    explicit Scene(const Options& options, const std::string& folder) : mOptions(options), mFolder(folder)
    {
        // Points are projected into the cameras and attached to them, so the cameras have to exist
        // first.
        makeCameras();
        makePoints();
    }

    // Expects a unit vector, as bump is evaluated on the coordinates as they are.
    double radius(const Eigen::Vector3d& direction) const { return 1.0 + mOptions.amplitude * bump(direction); }

    // Mean radial distance of the mesh's vertices to the true surface.
    double meanDistance(const VeskCore::Mesh& mesh) const
    {
        double sum = 0;
        std::size_t n = 0;
        for (auto v : mesh.vertices()) {
            const auto& q = mesh.point(v);
            const Eigen::Vector3d p(q[0], q[1], q[2]);
            // The distance is taken along the ray from the origin through the vertex, not to the
            // nearest surface point. A vertex of the unit sphere thus contributes amplitude *
            // |bump|.
            sum += std::abs(p.norm() - radius(p.normalized()));
            ++n;
        }
        return n ? sum / n : 0.0;
    }

    // The unit icosphere.
    VeskCore::Mesh startMesh() const
    {
        std::vector<Eigen::Vector3d> v;
        std::vector<std::array<int, 3>> f;
        // The golden ratio: the twelve corners of a regular icosahedron are the sign changes and
        // rotations of (1, t, 0), scaled to length 1 below.
        const double t = (1.0 + std::sqrt(5.0)) / 2.0;
        for (auto p : {Eigen::Vector3d(-1, t, 0), Eigen::Vector3d(1, t, 0), Eigen::Vector3d(-1, -t, 0),
                       Eigen::Vector3d(1, -t, 0), Eigen::Vector3d(0, -1, t), Eigen::Vector3d(0, 1, t),
                       Eigen::Vector3d(0, -1, -t), Eigen::Vector3d(0, 1, -t), Eigen::Vector3d(t, 0, -1),
                       Eigen::Vector3d(t, 0, 1), Eigen::Vector3d(-t, 0, -1), Eigen::Vector3d(-t, 0, 1)})
            v.push_back(p.normalized());
        f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
             {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
             {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
        for (int s = 0; s < mOptions.subdivisions; ++s) {
            // Remembers the midpoint of each edge, so that two triangles sharing an edge also
            // share the new vertex and the mesh stays closed. It starts empty at every level
            // because the edges are new.
            std::map<std::pair<int, int>, int> mid;
            auto middle = [&](int a, int b) {
                // Neighbouring triangles run through a shared edge in opposite directions; sorting
                // the two indices gives both the same key.
                auto key = std::make_pair(std::min(a, b), std::max(a, b));
                auto it = mid.find(key);
                if (it != mid.end())
                    return it->second;
                v.push_back((v[a] + v[b]).normalized());
                return mid[key] = static_cast<int>(v.size()) - 1;
            };
            std::vector<std::array<int, 3>> next;
            // A triangle becomes three corner triangles and a middle one, all in the winding order
            // of the parent. Three levels take 20 faces to 1280 and 12 vertices to 642.
            for (const auto& tri : f) {
                const int a = middle(tri[0], tri[1]), b = middle(tri[1], tri[2]), c = middle(tri[2], tri[0]);
                next.push_back({tri[0], a, c});
                next.push_back({tri[1], b, a});
                next.push_back({tri[2], c, b});
                next.push_back({a, b, c});
            }
            f.swap(next);
        }
        // The mesh constructor gets one column per vertex and one per triangle.
        Eigen::MatrixXf V(3, v.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            V.col(static_cast<Eigen::Index>(i)) = v[i].cast<float>();
        VeskCore::Mesh::IndexMatrix T(3, f.size());
        for (std::size_t i = 0; i < f.size(); ++i)
            for (int k = 0; k < 3; ++k)
                T(k, static_cast<Eigen::Index>(i)) = static_cast<std::uint32_t>(f[i][k]);
        return VeskCore::Mesh(V, T);
    }

    // The reference is valid as long as the scene lives.
    const PhotometricMesh::CameraList& cameras() const { return mCameras; }

    // First hit of the ray with the surface; false when it misses.
    bool intersect(const Eigen::Vector3d& o, const Eigen::Vector3d& d, Eigen::Vector3d& hit) const
    {
        // Radius of a sphere that encloses the whole surface, with some margin. By default it is 1
        // + 0.144 + 0.01 = 1.154 against a highest bump of 1.096. Marching is limited to the
        // stretch of the ray inside it.
        const double rMax = 1.0 + 1.5 * mOptions.amplitude * 1.6 + 0.01;
        // Solves t * t + 2 * b * t + c = 0 for the points where the ray crosses the sphere. The
        // missing factor for t * t means that d must have unit length. A ray that merely touches
        // the sphere counts as a miss.
        const double b = o.dot(d), c = o.squaredNorm() - rMax * rMax, disc = b * b - c;
        if (disc <= 0)
            return false;
        double t = -b - std::sqrt(disc);
        const double tEnd = -b + std::sqrt(disc);
        auto inside = [&](double s) {
            const Eigen::Vector3d p = o + s * d;
            return p.norm() < radius(p.normalized());
        };
        // Marches in fixed steps until a sample lies below the surface, as the bumpy surface has
        // no closed solution. The step bounds the detail: a ridge crossed in less than 0.004 can
        // fall between two samples.
        const double step = 0.004;
        for (; t < tEnd; t += step)
            if (inside(t)) {
                // The surface lies between the last sample outside and the first one inside.
                // Thirty halvings shrink the interval of 0.004 to about 4e-12; hi remains on the
                // inner side throughout.
                double lo = t - step, hi = t;
                for (int i = 0; i < 30; ++i) {
                    const double m = 0.5 * (lo + hi);
                    (inside(m) ? hi : lo) = m;
                }
                hit = o + hi * d;
                return true;
            }
        return false;
    }

private:
    void makeCameras()
    {
        const double pi = 3.14159265358979323846;
        Eigen::MatrixXd K(3, 3);
        K << mOptions.focal, 0, mOptions.width / 2.0, 0, mOptions.focal, mOptions.height / 2.0, 0, 0, 1;
        for (int i = 0; i < mOptions.cameras; ++i) {
            // Azimuths are spread evenly over the circle, while the elevation alternates between
            // -0.25 and 0.35 radians, so neighbours also differ in height. Neither comes near the
            // poles, where the z axis could not serve as the up vector.
            const double az = 2 * pi * i / mOptions.cameras;
            const double el = (i % 2 ? 0.35 : -0.25);
            const Eigen::Vector3d eye = mOptions.distance * Eigen::Vector3d(std::cos(el) * std::cos(az),
                                                                            std::cos(el) * std::sin(az), std::sin(el));
            const Eigen::MatrixXd P =
                VeskCore::CvUtils::lookAtProjectionMatrix(K, Eigen::Vector3d::Zero(), eye, Eigen::Vector3d(0, 0, 1));
            // The left 3x3 part of P takes world directions to image coordinates; its inverse
            // turns a pixel back into a viewing direction, whose length is then normalized for
            // intersect.
            const Eigen::Matrix3d KRinverse = Eigen::Matrix3d(P.leftCols(3)).inverse();
            // Photograph: pixel (x, y) shows the ray through image coordinate (x, y).
            MobImage<unsigned char> photo(mOptions.width, mOptions.height, 3, 1, 255);
#pragma omp parallel for schedule(dynamic, 4)
            // Rows can be rendered in parallel because each one writes its own pixels and just
            // reads the scene.
            for (unsigned int y = 0; y < mOptions.height; ++y)
                for (unsigned int x = 0; x < mOptions.width; ++x) {
                    const Eigen::Vector3d dir = (KRinverse * Eigen::Vector3d(x, y, 1)).normalized();
                    Eigen::Vector3d hit;
                    // Grey of the background, kept when the ray misses the surface.
                    double g = 0.15;
                    if (intersect(eye, dir, hit))
                        g = albedo(hit);
                    const unsigned char byte =
                        static_cast<unsigned char>(std::lround(std::min(1.0, std::max(0.0, g)) * 255.0));
                    // The image is planar: a full plane for each channel, all three with the same
                    // grey. At 160 x 120 a plane has 19200 values, so pixel (2, 1) of channel 1 is
                    // at 19200 + 160 + 2 = 19362.
                    for (int c = 0; c < 3; ++c)
                        photo.mData[static_cast<std::size_t>(c) * mOptions.width * mOptions.height +
                                    y * mOptions.width + x] = byte;
                }
            const std::string path = mFolder + "/photo_" + std::to_string(i) + ".png";
            DozuViD::PhotoFile::savePlanar(photo, path);
            VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
            camera->loadImage(path);
            camera->setName("photo"); // names need not be unique
            VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
            calibration->setK(K);
            camera->setCalibration(calibration);
            camera->setCalibratedProjectionMatrix(P);
            // Kept parallel to mCameras: makePoints uses one index for both lists.
            mEyes.push_back(eye);
            mCameras.push_back(camera);
        }
    }

    void makePoints()
    {
        // Points on a spiral over the sphere, observed by the cameras that
        // see them unoccluded and in front.
        const double golden = 2.399963229728653;
        for (int k = 0; k < mOptions.sparsePoints; ++k) {
            // Equal steps in z cover equal areas of the sphere, and turning by the golden angle
            // spreads the points around it. The offset of 0.5 keeps z off 1 and -1, so r is never
            // zero: with 600 points z runs from 0.9983 to -0.9983.
            const double z = 1.0 - 2.0 * (k + 0.5) / mOptions.sparsePoints, r = std::sqrt(1 - z * z);
            const Eigen::Vector3d d(r * std::cos(golden * k), r * std::sin(golden * k), z);
            const Eigen::Vector3d X = radius(d) * d;
            VeskCore::Pointer0<DozuViD::Point> point(new DozuViD::Point);
            point->setPosition(X.x(), X.y(), X.z());
            for (std::size_t c = 0; c < mCameras.size(); ++c) {
                const Eigen::Vector3d toEye = mEyes[c] - X;
                // Compares the radial direction with the line to the camera and drops the pair
                // when the cosine is 0.2 or less, an angle of about 78 degrees or more. Grazing
                // views are left out this way, along with the far side.
                if (toEye.dot(d) <= 0.2 * toEye.norm())
                    continue;
                Eigen::Vector2d uv;
                if (!mCameras[c]->projectPoint(X, uv, false))
                    continue;
                // The link is made in both directions, with raw pointers; mPoints and mCameras
                // hold the owning ones.
                point->addCamera(mCameras[c].get());
                mCameras[c]->addPoint(point.get(), uv);
            }
            mPoints.push_back(point);
        }
    }

    Options mOptions;
    std::string mFolder;
    // Members are destroyed in reverse order of declaration, so this list has to stay above
    // mCameras for the points to go last.
    std::vector<VeskCore::Pointer0<DozuViD::Point>> mPoints; // outlive the cameras
    PhotometricMesh::CameraList mCameras;
    std::vector<Eigen::Vector3d> mEyes;
};

} // namespace BumpySphere
