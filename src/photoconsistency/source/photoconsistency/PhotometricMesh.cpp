#include "photoconsistency/PhotometricMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>


#include "DozuViD/MultiMatch/UndistortImage.h"
#include "MobCuda/MobCuda.h"
#include "MobCuda/MobImageCache.h"
#include "MobCuda/MobImagePool.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Utils/MeshFileReader.h"
#include "photoconsistency/VisibilityCalculator.h"

namespace {

const char* const kCategories[] = {"image", "camera", "vertices", "triangles", "normals"};

template <class E>
MobImage<E> pooledHostImage(unsigned int w, unsigned int h, E noData, bool pitched, bool partition)
{
    MobImagePool::initialize();
    return MobImagePool::acquireHostImage(MobImageRequest<E>(w, h, 1, 1, noData, pitched, partition), "");
}

// Runs f with each listed device current, then restores the current one.
template <class F>
void forEachDevice(const std::vector<int>& devices, F&& f)
{
    if (devices.empty())
        return;
    const int previous = MobCuda::currentDevice();
    for (int d : devices) {
        if (!MobCuda::setDevice(d)) {
            VeskCore::logLine("Invalid CUDA device: " + std::to_string(d));
            continue;
        }
        f();
    }
    if (previous >= 0)
        MobCuda::setDevice(previous);
}

// Host copy of a device image (pooled).
template <class E>
MobImage<E> toHost(const MobDeviceImage<E>& d)
{
    if (d.empty())
        return MobImage<E>();
    MobImagePool::initialize();
    MobImage<E> h = MobImagePool::acquireHostImage(
        MobImageRequest<E>(d.mWidth, d.mHeight, d.mSlices, d.mChannels, d.mUndefinedValue, true, false), "");
    h.copyFromDevice(d);
    return h;
}

struct HostRecord {
    const MobImage<double>& r;
    double operator()(unsigned int row, unsigned int col) const { return r.mData[row * r.mWidth + col]; }
};

} // namespace

PhotometricMesh::PhotometricMesh() { configureStorage(1, 1); }

PhotometricMesh::PhotometricMesh(const VeskCore::Mesh& mesh) : VeskCore::Mesh(mesh)
{
    configureStorage(1, 1);
    garbage_collection(true, true, true);
}

PhotometricMesh::~PhotometricMesh() { clearStorage(2); }

void PhotometricMesh::addCameras(const CameraList& cameras)
{
    clearStorage(2);
    if (mCameras.size() + cameras.size() > kMaxCameras) {
        VeskCore::logLine("Too many cameras!");
        return;
    }
    mCameras.insert(mCameras.end(), cameras.begin(), cameras.end());
}

bool PhotometricMesh::loadMesh(const std::string& path)
{
    VeskCore::logLine("Loading mesh...");
    clearStorage(2);
    // Our own readers, which check the file before they allocate: OpenMesh's
    // readers never see a file from outside.
    VeskCore::Mesh read;
    std::string reason;
    if (!VeskCore::readMeshFile(path, read, &reason)) {
        VeskCore::logLine("Error: Cannot read mesh from " + path + ": " + reason);
        return false;
    }
    static_cast<VeskCore::Mesh&>(*this) = read;
    garbage_collection(true, true, true);
    return true;
}

void PhotometricMesh::setCudaDevices(const std::string& text)
{
    std::istringstream in(text);
    std::vector<int> devices;
    std::string word;
    while (in >> word) {
        try {
            devices.push_back(std::stoi(word));
        } catch (const std::exception&) {
        }
    }
    setCudaDevices(devices);
}

void PhotometricMesh::setCudaDevices(const std::vector<int>& devices)
{
    clearStorage(2);
    mCudaDevices.clear();
    const int count = MobCuda::deviceCount();
    for (int d : devices) {
        if (d == -1 || d >= count || !MobCuda::isDeviceCapable(d, 0, 1, 3) || !MobCuda::setDevice(d))
            continue;
        mCudaDevices.push_back(d);
    }
    if (mCudaDevices.empty())
        return;
    std::sort(mCudaDevices.begin(), mCudaDevices.end());
    mCudaDevices.erase(std::unique(mCudaDevices.begin(), mCudaDevices.end()), mCudaDevices.end());
    MobCuda::setDevice(mCudaDevices.front());
}

void PhotometricMesh::setMaxResolution(int value)
{
    if (value == mMaxResolution)
        return;
    clearStorage(2);
    mMaxResolution = value > 0 ? value : 0;
}

std::string PhotometricMesh::getCameraName(std::uint32_t index) const
{
    return index < mCameras.size() && mCameras[index] ? mCameras[index]->getName() : std::string();
}

double PhotometricMesh::getResolutionScale(std::uint32_t index) const
{
    if (mMaxResolution > 0 && index < mCameras.size()) {
        const unsigned int m = std::max(mCameras[index]->getWidth(), mCameras[index]->getHeight());
        if (static_cast<unsigned int>(mMaxResolution) < m)
            return static_cast<double>(mMaxResolution) / m;
    }
    return 1.0;
}

std::uint32_t PhotometricMesh::getImageWidth(std::uint32_t index) const
{
    if (index >= mCameras.size())
        return 0;
    const double s = getResolutionScale(index);
    return s != 1.0 ? static_cast<std::uint32_t>(std::lround(mCameras[index]->getWidth() * s))
                    : mCameras[index]->getWidth();
}

std::uint32_t PhotometricMesh::getImageHeight(std::uint32_t index) const
{
    if (index >= mCameras.size())
        return 0;
    const double s = getResolutionScale(index);
    return s != 1.0 ? static_cast<std::uint32_t>(std::lround(mCameras[index]->getHeight() * s))
                    : mCameras[index]->getHeight();
}

std::string PhotometricMesh::imageFilePath(std::uint32_t index) const
{
    if (mStorageFolder.empty())
        return std::string();
    return (std::filesystem::path(mStorageFolder) / ("camera_" + std::to_string(index) + ".pci")).string();
}

std::string PhotometricMesh::debugFileKey(std::uint32_t index) const
{
    return std::to_string(index) + "_" + DozuViD::UndistortImage::safeFileName(getCameraName(index));
}

// ---- cache ----

void PhotometricMesh::clearCategory(const std::string& category)
{
    MobImageCache::initialize();
    MobImageCache::clear<MobImage<double>>(category);
    MobImageCache::clear<MobImage<float>>(category);
    MobImageCache::clear<MobImage<int>>(category);
    forEachDevice(mCudaDevices, [&] {
        MobImageCache::clear<MobDeviceImage<double>>(category);
        MobImageCache::clear<MobDeviceImage<float>>(category);
        MobImageCache::clear<MobDeviceImage<int>>(category);
    });
}

void PhotometricMesh::clearStorage(int level)
{
    if (level >= 2) {
        for (const char* c : kCategories)
            clearCategory(c);
    } else if (level == 1) {
        for (const char* c : {"vertices", "triangles", "normals"})
            clearCategory(c);
    }
}

template <class E>
void PhotometricMesh::storeTyped(const std::string& category, int index, int layer, MobImage<E> image,
                                 bool toDevice, bool pitched, bool partition)
{
    MobImageCache::initialize();
    const std::int64_t entry =
        static_cast<std::int32_t>(index + layer * static_cast<std::int32_t>(mCameras.size()));
    MobImageCache::store<MobImage<E>>(category, entry, image);
    if (!toDevice || image.empty())
        return;
    MobImagePool::initialize();
    MobDeviceImage<E> d = MobImagePool::acquireDeviceImage(
        MobImageRequest<E>(image.mWidth, image.mHeight, image.mDepth, image.mChannels, image.mUndefinedValue,
                           pitched, partition),
        "");
    if (d.empty())
        return;
    const std::size_t row = static_cast<std::size_t>(image.mWidth) * image.mChannels * sizeof(E);
    if (d.mPitch == row) {
        const std::size_t bytes = std::min<std::size_t>(image.mByteLength, d.byteSize());
        MobCuda::checkError(MobCuda::copyHostToDevice(d.mData, image.mData, bytes));
    } else {
        const std::size_t rows = std::min<std::size_t>(static_cast<std::size_t>(image.mHeight) * image.mDepth,
                                                       static_cast<std::size_t>(d.mHeight) * d.mSlices);
        MobCuda::checkError(Platform::Device::memcpy2D(d.mData, d.mPitch, image.mData, row, row, rows,
                                                       Platform::Device::CopyKind::HostToDevice));
    }
    MobImageCache::store<MobDeviceImage<E>>(category, entry, d);
}

void PhotometricMesh::storeImage(const std::string& category, int index, int layer, MobImage<int> image,
                                 bool toDevice, bool pitched, bool partition)
{
    storeTyped(category, index, layer, image, toDevice, pitched, partition);
}
void PhotometricMesh::storeImage(const std::string& category, int index, int layer, MobImage<float> image,
                                 bool toDevice, bool pitched, bool partition)
{
    storeTyped(category, index, layer, image, toDevice, pitched, partition);
}
void PhotometricMesh::storeImage(const std::string& category, int index, int layer, MobImage<double> image,
                                 bool toDevice, bool pitched, bool partition)
{
    storeTyped(category, index, layer, image, toDevice, pitched, partition);
}

template <class I>
I PhotometricMesh::getStoredImage(const std::string& category, int index, int layer) const
{
    MobImageCache::initialize();
    const std::int64_t entry =
        static_cast<std::int32_t>(index + layer * static_cast<std::int32_t>(mCameras.size()));
    return MobImageCache::get<I>(category, entry);
}

template MobImage<int> PhotometricMesh::getStoredImage<MobImage<int>>(const std::string&, int, int) const;
template MobImage<float> PhotometricMesh::getStoredImage<MobImage<float>>(const std::string&, int, int) const;
template MobImage<double> PhotometricMesh::getStoredImage<MobImage<double>>(const std::string&, int, int) const;
template MobDeviceImage<int> PhotometricMesh::getStoredImage<MobDeviceImage<int>>(const std::string&, int, int) const;
template MobDeviceImage<float> PhotometricMesh::getStoredImage<MobDeviceImage<float>>(const std::string&, int,
                                                                                      int) const;
template MobDeviceImage<double> PhotometricMesh::getStoredImage<MobDeviceImage<double>>(const std::string&, int,
                                                                                        int) const;

void PhotometricMesh::setStorageCapacity(const std::string& category, int hostCapacity, int deviceCapacity)
{
    MobImageCache::initialize();
    MobImageCache::setCapacity<MobImage<double>>(category, hostCapacity);
    MobImageCache::setCapacity<MobImage<float>>(category, hostCapacity);
    MobImageCache::setCapacity<MobImage<int>>(category, hostCapacity);
    forEachDevice(mCudaDevices, [&] {
        MobImageCache::setCapacity<MobDeviceImage<double>>(category, deviceCapacity);
        MobImageCache::setCapacity<MobDeviceImage<float>>(category, deviceCapacity);
        MobImageCache::setCapacity<MobDeviceImage<int>>(category, deviceCapacity);
    });
}

void PhotometricMesh::configureStorage(int imageHostCapacity, int imageDeviceCapacity)
{
    setStorageCapacity("image", imageHostCapacity, imageDeviceCapacity);
    setStorageCapacity("camera", 200000, 200000);
    for (const char* c : {"vertices", "triangles", "normals"})
        setStorageCapacity(c, 1, 1);
}

void PhotometricMesh::removeImageFiles()
{
    if (mStorageFolder.empty())
        return;
    for (std::uint32_t i = 0; i < mCameras.size(); ++i) {
        std::error_code ignored;
        std::filesystem::remove(imageFilePath(i), ignored);
    }
}

// ---- derived data ----

bool PhotometricMesh::prepareCamera(std::uint32_t index, bool toDevice)
{
    if (index >= mCameras.size())
        return false;
    const bool u = toDevice && !mCudaDevices.empty();
    MobImage<double> h = getStoredImage<MobImage<double>>("camera", index, 0);
    if (!h.empty()) {
        if (u && getStoredImage<MobDeviceImage<double>>("camera", index, 0).empty())
            storeImage("camera", index, 0, h, true, false, true);
        return true;
    }
    const Eigen::MatrixXd P0 = mCameras[index]->getProjectionMatrix();
    Eigen::MatrixXd K, R;
    Eigen::VectorXd t;
    VeskCore::CvUtils::decomposeProjectionMatrix(P0, K, R, t);
    Eigen::MatrixXd P = P0;
    const double s = getResolutionScale(index);
    if (s != 1.0) {
        K.topRows(2) *= s;
        Eigen::MatrixXd Rt(3, 4);
        Rt << R, t;
        P = K * Rt;
    }
    const Eigen::Vector3d centre = -R.transpose() * t;
    double record[12][4] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            record[r][c] = P(r, c);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            record[3 + r][c] = K(r, c);
            record[6 + r][c] = R(r, c);
        }
    for (int c = 0; c < 3; ++c) {
        record[9][c] = t(c);
        record[10][c] = centre(c);
    }
    record[11][0] = getImageWidth(index);
    record[11][1] = getImageHeight(index);
    MobImage<double> image = pooledHostImage<double>(4, 12, -1.0, false, true);
    std::memcpy(image.mData, record, std::min<std::size_t>(sizeof(record), image.mByteLength));
    storeImage("camera", index, 0, image, u, false, true);
    return true;
}

bool PhotometricMesh::prepareImage(std::uint32_t index, bool toDevice)
{
    if (index >= mCameras.size())
        return false;
    const bool u = toDevice && !mCudaDevices.empty();
    MobImage<float> h = getStoredImage<MobImage<float>>("image", index, 0);
    if (!h.empty()) {
        if (u && getStoredImage<MobDeviceImage<float>>("image", index, 0).empty())
            storeImage("image", index, 0, h, true, true, false);
        return true;
    }
    const std::uint32_t w = getImageWidth(index), hh = getImageHeight(index);
    MobImage<float> image = pooledHostImage<float>(w, hh, 1e20f, true, false);
    if (image.empty())
        return false;
    if (readImageFile(image, index)) {
        storeImage("image", index, 0, image, u, true, false);
        return true;
    }
    VeskCore::Pointer0<DozuViD::UndistortImage> undistorted =
        mCameras[index]->createUndistortedImage(mStorageFolder, w, hh, 4, false, 2);
    if (!undistorted || !undistorted->getGrayData()) {
        VeskCore::logLine("Invalid image!");
        return false;
    }
    const std::size_t bytes = std::min<std::size_t>(
        static_cast<std::size_t>(undistorted->getWidth()) * undistorted->getHeight() * 4, image.mByteLength);
    std::memcpy(image.mData, undistorted->getGrayData(), bytes);
    undistorted = nullptr;
    storeImage("image", index, 0, image, u, true, false);
    return writeImageFile(image, index);
}

template <class E, class Fill>
bool PhotometricMesh::prepareTable(const char* category, unsigned int count, E noData, bool toDevice, Fill fill)
{
    const bool u = toDevice && !mCudaDevices.empty();
    MobImage<E> h = getStoredImage<MobImage<E>>(category, 0, 0);
    if (!h.empty()) {
        if (u && getStoredImage<MobDeviceImage<E>>(category, 0, 0).empty())
            storeImage(category, 0, 0, h, true, false, false);
        return true;
    }
    if (count == 0)
        return true;
    MobImage<E> image = pooledHostImage<E>(count, 3, noData, false, false);
    fill(image.mData);
    storeImage(category, 0, 0, image, u, false, false);
    return true;
}

bool PhotometricMesh::prepareVertices(bool toDevice)
{
    const unsigned int n = static_cast<unsigned int>(n_vertices());
    const bool ordered = mTableVertices.size() == n;
    return prepareTable("vertices", n, -1.0f, toDevice, [&](float* data) {
        for (unsigned int j = 0; j < n; ++j) {
            const Point& p = point(VertexHandle(static_cast<int>(ordered ? mTableVertices[j] : j)));
            for (unsigned int r = 0; r < 3; ++r)
                data[r * n + j] = p[r];
        }
    });
}

bool PhotometricMesh::prepareTriangles(bool toDevice)
{
    const unsigned int n = static_cast<unsigned int>(n_faces());
    const bool ordered = mTableFaces.size() == n && mTablePositions.size() == n_vertices();
    return prepareTable("triangles", n, -1, toDevice, [&](int* data) {
        for (unsigned int j = 0; j < n; ++j) {
            HalfedgeHandle he = halfedge_handle(FaceHandle(static_cast<int>(ordered ? mTableFaces[j] : j)));
            for (unsigned int r = 0; r < 3; ++r) {
                const int v = to_vertex_handle(he).idx();
                data[r * n + j] = ordered ? static_cast<int>(mTablePositions[static_cast<std::size_t>(v)]) : v;
                he = next_halfedge_handle(he);
            }
        }
    });
}

bool PhotometricMesh::prepareNormals(bool toDevice)
{
    const unsigned int n = static_cast<unsigned int>(n_faces());
    return prepareTable("normals", n, -1.0f, toDevice, [&](float* data) {
        if (!has_face_normals())
            request_face_normals();
        update_face_normals();
        if (has_vertex_normals())
            update_vertex_normals();
        if (has_halfedge_normals())
            update_halfedge_normals(0.8);
        const bool ordered = mTableFaces.size() == n;
        for (unsigned int j = 0; j < n; ++j) {
            const Normal& nn = normal(FaceHandle(static_cast<int>(ordered ? mTableFaces[j] : j)));
            for (unsigned int r = 0; r < 3; ++r)
                data[r * n + j] = nn[r];
        }
    });
}

bool PhotometricMesh::readImageFile(MobImage<float> image, std::uint32_t index)
{
    if (mStorageFolder.empty())
        return false;
    if (image.empty() || image.mWidth == 0 || image.mHeight == 0) {
        VeskCore::logLine("Invalid image!");
        return false;
    }
    std::ifstream in(imageFilePath(index), std::ios::binary);
    if (!in)
        return false;
    std::int32_t header[2] = {static_cast<std::int32_t>(image.mWidth), static_cast<std::int32_t>(image.mHeight)};
    in.read(reinterpret_cast<char*>(header), 8);
    if (header[0] != static_cast<std::int32_t>(image.mWidth) || header[1] != static_cast<std::int32_t>(image.mHeight))
        return false;
    const std::streamsize bytes = static_cast<std::streamsize>(image.mWidth) * image.mHeight * 4;
    in.read(reinterpret_cast<char*>(image.mData), bytes);
    if (in.gcount() == bytes)
        return true;
    VeskCore::logLine("Invalid file!");
    return false;
}

bool PhotometricMesh::writeImageFile(MobImage<float> image, std::uint32_t index)
{
    if (mStorageFolder.empty())
        return false;
    if (image.empty() || image.mWidth == 0 || image.mHeight == 0) {
        VeskCore::logLine("Invalid image!");
        return false;
    }
    std::ofstream out(imageFilePath(index), std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    const std::int32_t header[2] = {static_cast<std::int32_t>(image.mWidth),
                                    static_cast<std::int32_t>(image.mHeight)};
    out.write(reinterpret_cast<const char*>(header), 8);
    out.write(reinterpret_cast<const char*>(image.mData),
              static_cast<std::streamsize>(image.mWidth) * image.mHeight * 4);
    out.flush();
    if (out)
        return true;
    VeskCore::logLine("Invalid file!");
    return false;
}

// ---- reprojection and visibility ----

template <template <class> class Image>
bool PhotometricMesh::reprojections(std::vector<int>& maxPixels)
{
    constexpr bool onDevice = std::is_same<Image<float>, MobDeviceImage<float>>::value;
    prepareVertices(onDevice);
    prepareTriangles(onDevice);
    for (std::uint32_t i = 0; i < mCameras.size(); ++i)
        prepareCamera(i, onDevice);
    ZBufferData::InputT<Image> input;
    input.vertices = getStoredImage<Image<float>>("vertices", 0, 0);
    input.triangles = getStoredImage<Image<int>>("triangles", 0, 0);
    for (std::uint32_t i = 0; i < mCameras.size(); ++i) {
        VeskCore::logLine("Computing reprojections for camera '" + getCameraName(i) + "'");
        input.camera = getStoredImage<Image<double>>("camera", i, 0);
        MobImage<int> index;
        if constexpr (onDevice)
            index = toHost(computeZBufferOnDevice(input).index);
        else
            index = computeZBuffer(input).index;
        if (index.empty())
            continue;
        std::vector<int> pixels(maxPixels.size(), 0);
        for (unsigned int y = 0; y < index.mHeight; ++y)
            for (unsigned int x = 0; x < index.mWidth; ++x) {
                const int f = index.mData[index.index(x, y, 0, 0)];
                if (f >= 0 && static_cast<std::size_t>(f) < pixels.size())
                    ++pixels[f];
            }
        for (std::size_t f = 0; f < pixels.size(); ++f)
            maxPixels[f] = std::max(maxPixels[f], pixels[f]);
    }
    return true;
}

bool PhotometricMesh::computeReprojections()
{
    std::vector<int> maxPixels(n_faces(), 0);
    try {
        if (mCudaDevices.empty())
            reprojections<MobImage>(maxPixels);
        else
            reprojections<MobDeviceImage>(maxPixels);
    } catch (...) {
        return false;
    }
    OpenMesh::FPropHandleT<float> prop;
    if (!get_property_handle(prop, "reprojection_size"))
        add_property(prop, "reprojection_size");
    for (std::size_t f = 0; f < maxPixels.size(); ++f) {
        float v = static_cast<float>(maxPixels[f]);
        v = v < 0.5f ? 0.5f : (v > 1000.0f ? 1000.0f : v);
        property(prop, FaceHandle(static_cast<int>(f))) = v;
    }
    return true;
}

bool PhotometricMesh::isPointVisible(const MobImage<float>& depth, const MobImage<double>& camera, double tolerance,
                                     double x, double y, double z)
{
    const HostRecord P{camera};
    const double w = P(2, 0) * x + P(2, 1) * y + P(2, 2) * z + P(2, 3);
    if (w < 0)
        return false;
    const double uu = (P(0, 0) * x + P(0, 1) * y + P(0, 2) * z + P(0, 3)) / w;
    const double vv = (P(1, 0) * x + P(1, 1) * y + P(1, 2) * z + P(1, 3)) / w;
    const double W = depth.mWidth, H = depth.mHeight;
    const double ru = std::round(uu), rv = std::round(vv);
    if (!(ru >= 1 && ru <= W - 2 && rv >= 1 && rv <= H - 2))
        return false;
    const int u = static_cast<int>(ru), v = static_cast<int>(rv);
    const double d = depth.mData[(static_cast<std::size_t>(v) * depth.mWidth + u) * depth.mChannels];
    if (d < 0)
        return false;
    return !(w > d + tolerance);
}

template <template <class> class Image>
PhotometricMesh::VisibilityLists PhotometricMesh::visibility()
{
    constexpr bool onDevice = std::is_same<Image<float>, MobDeviceImage<float>>::value;
    VisibilityLists lists(n_vertices());
    prepareVertices(onDevice);
    prepareTriangles(onDevice);
    for (std::uint32_t i = 0; i < mCameras.size(); ++i)
        prepareCamera(i, onDevice);
    ZBufferData::InputT<Image> input;
    input.vertices = getStoredImage<Image<float>>("vertices", 0, 0);
    input.triangles = getStoredImage<Image<int>>("triangles", 0, 0);
    for (std::uint32_t i = 0; i < mCameras.size(); ++i) {
        VeskCore::logLine("Computing visibility for camera '" + getCameraName(i) + "'");
        input.camera = getStoredImage<Image<double>>("camera", i, 0);
        ZBufferData::Output out;
        if constexpr (onDevice) {
            ZBufferData::DeviceOutput d = computeZBufferOnDevice(input);
            out.depth = toHost(d.depth);
            out.index = toHost(d.index);
        } else {
            out = computeZBuffer(input);
        }
        if (ZBufferData::computeCoverage(out.index) <= 0.01)
            continue;
        const MobImage<double> camera = getStoredImage<MobImage<double>>("camera", i, 0);
        double largest = 0;
        for (unsigned int y = 0; y < out.depth.mHeight; ++y)
            for (unsigned int x = 0; x < out.depth.mWidth; ++x) {
                const double d = out.depth.mData[out.depth.index(x, y, 0, 0)];
                if (d > largest)
                    largest = d;
            }
        const double tolerance = 0.01 * largest;
        for (std::size_t v = 0; v < n_vertices(); ++v) {
            const Point& p = point(VertexHandle(static_cast<int>(v)));
            if (isPointVisible(out.depth, camera, tolerance, p[0], p[1], p[2]))
                lists[v].push_back(i);
        }
    }
    return lists;
}

PhotometricMesh::VisibilityLists PhotometricMesh::computeVisibility()
{
    try {
        return mCudaDevices.empty() ? visibility<MobImage>() : visibility<MobDeviceImage>();
    } catch (...) {
        return VisibilityLists();
    }
}

// ---- neighbours and vertex moves ----

PhotometricMesh::NeighborLists PhotometricMesh::findCovisibleNeighbors(int count)
{
    const std::size_t n = mCameras.size();
    NeighborLists result(n);
    if (n < 2) {
        VeskCore::logLine("Not enough cameras!");
        return result;
    }
    const VisibilityLists vis = computeVisibility();
    std::vector<double> M(n * n, 0.0);
    for (const auto& list : vis)
        for (std::size_t j = 0; j < list.size(); ++j)
            for (std::size_t k = j + 1; k < list.size(); ++k) {
                M[list[j] * n + list[k]] += 1;
                M[list[k] * n + list[j]] += 1;
            }
    std::size_t c = count < 1 ? 1 : static_cast<std::size_t>(count);
    c = std::min(c, n - 1);
    std::vector<std::size_t> order(n);
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b)
            order[b] = b;
        // Most shared first; equal counts by camera index.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t x, std::size_t y) { return M[a * n + x] > M[a * n + y]; });
        for (std::size_t k = 0; k < c; ++k)
            if (M[a * n + order[k]] > 0)
                result[a].push_back(order[k]);
    }
    return result;
}

PhotometricMesh::NeighborLists PhotometricMesh::findClusterNeighbors(int count)
{
    const std::size_t n = mCameras.size();
    NeighborLists result(n);
    if (n < 2) {
        VeskCore::logLine("Not enough cameras!");
        return result;
    }
    const VisibilityLists vis = computeVisibility();
    std::vector<std::size_t> seen(n, 0);
    for (const auto& list : vis)
        for (std::uint32_t b : list)
            ++seen[b];
    std::vector<DozuViD::Camera*> L;
    std::vector<std::size_t> pos;
    for (std::size_t i = 0; i < n; ++i)
        if (seen[i] > 0) {
            L.push_back(mCameras[i].get());
            pos.push_back(i);
        }
    VisibilityCalculator calculator;
    calculator.compute(L, count < 0 ? 0 : static_cast<std::uint64_t>(count));
    const auto& found = calculator.getNeighbors();
    for (std::size_t k = 0; k < found.size() && k < pos.size(); ++k)
        for (std::uint64_t p : found[k])
            if (p < pos.size())
                result[pos[k]].push_back(pos[p]);
    return result;
}

namespace {

// The place of each element in order; false when order is not a permutation
// of 0 .. size - 1.
bool inversePermutation(const std::vector<std::uint32_t>& order, std::vector<std::uint32_t>& places)
{
    const std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    places.assign(order.size(), none);
    for (std::size_t j = 0; j < order.size(); ++j) {
        const std::uint32_t e = order[j];
        if (e >= order.size() || places[e] != none)
            return false;
        places[e] = static_cast<std::uint32_t>(j);
    }
    return true;
}

} // namespace

void PhotometricMesh::setTableOrder(std::vector<std::uint32_t> vertexOrder, std::vector<std::uint32_t> faceOrder)
{
    clearStorage(1);
    mTableVertices.clear();
    mTableFaces.clear();
    mTablePositions.clear();
    mTableFacePositions.clear();
    const std::size_t nv = n_vertices(), nf = n_faces();
    if (vertexOrder.size() != nv || faceOrder.size() != nf || nv == 0)
        return;
    std::vector<std::uint32_t> positions, facePositions;
    if (!inversePermutation(vertexOrder, positions) || !inversePermutation(faceOrder, facePositions))
        return;
    mTableVertices = std::move(vertexOrder);
    mTableFaces = std::move(faceOrder);
    mTablePositions = std::move(positions);
    mTableFacePositions = std::move(facePositions);
}

ZBufferData::Input PhotometricMesh::tableZBufferInput() const
{
    ZBufferData::Input in;
    in.vertices = getStoredImage<MobImage<float>>("vertices", 0, 0);
    in.triangles = getStoredImage<MobImage<int>>("triangles", 0, 0);
    if (!mTableFaces.empty() && mTableFaces.size() == in.triangles.mWidth) {
        in.meshFaces = mTableFaces.data();
        in.tableFaces = mTableFacePositions.data();
    }
    return in;
}

void PhotometricMesh::orderTablesBreadthFirst()
{
    const std::size_t nv = n_vertices(), nf = n_faces();
    std::vector<std::uint32_t> faces, vertices;
    faces.reserve(nf);
    vertices.reserve(nv);
    std::vector<bool> queued(nf, false), placed(nv, false);
    for (std::size_t start = 0; start < nf; ++start) {
        if (queued[start])
            continue;
        queued[start] = true;
        faces.push_back(static_cast<std::uint32_t>(start));
        for (std::size_t next = faces.size() - 1; next < faces.size(); ++next) {
            const FaceHandle f(static_cast<int>(faces[next]));
            for (const VertexHandle v : fv_range(f))
                if (!placed[static_cast<std::size_t>(v.idx())]) {
                    placed[static_cast<std::size_t>(v.idx())] = true;
                    vertices.push_back(static_cast<std::uint32_t>(v.idx()));
                }
            for (const FaceHandle g : ff_range(f))
                if (!queued[static_cast<std::size_t>(g.idx())]) {
                    queued[static_cast<std::size_t>(g.idx())] = true;
                    faces.push_back(static_cast<std::uint32_t>(g.idx()));
                }
        }
    }
    for (std::size_t v = 0; v < nv; ++v)
        if (!placed[v])
            vertices.push_back(static_cast<std::uint32_t>(v));
    setTableOrder(std::move(vertices), std::move(faces));
}

void PhotometricMesh::moveVertices(MobImage<double> displacement, double step)
{
    clearStorage(1);
    if (!displacement.empty() && displacement.mHeight == n_vertices() && displacement.mWidth >= 3) {
        for (unsigned int v = 0; v < displacement.mHeight; ++v) {
            const VertexHandle vh(static_cast<int>(v));
            if (!halfedge_handle(vh).is_valid() || is_boundary(vh))
                continue;
            const double* row = displacement.mData + static_cast<std::size_t>(v) * displacement.mWidth *
                                                         displacement.mChannels;
            Point& p = point(vh);
            for (int k = 0; k < 3; ++k)
                p[k] = p[k] - static_cast<float>(step * row[k]);
        }
    }
    prepareVertices(false);
    prepareTriangles(false);
    prepareNormals(false);
}

void PhotometricMesh::updateGeometry() { moveVertices(MobImage<double>(), 0.0); }
