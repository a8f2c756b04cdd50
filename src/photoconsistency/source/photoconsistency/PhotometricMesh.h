#pragma once
// The mesh that the photoconsistency refinement moves: the core triangle
// mesh with the cameras that see it, the devices it keeps device data on,
// a working resolution and a folder for its image files. Its derived data
// (camera records, grey images, vertex, triangle and normal arrays) lives
// in the process-wide image cache under the categories "camera", "image",
// "vertices", "triangles" and "normals", on the host and on each device,
// and is rebuilt on demand after an invalidation.
//
// Grey images also have a disk cache: one ".pci" file per camera in the
// storage folder, named by the camera's index (camera names need not be
// unique): int32 width, int32 height, then width x height floats.
#include <cstdint>
#include <string>
#include <vector>

#include "DozuViD/Camera.h"
#include "MobCuda/MobDeviceImage.h"
#include "MobCuda/MobImage.h"
#include "VeskCore/DataTypes/Mesh.h"
#include "VeskCore/memory/Pointer0.h"
#include "photoconsistency/ZBufferData.h"

class PhotometricMesh : public VeskCore::Mesh {
public:
    static constexpr std::size_t kMaxCameras = 100000;
    using CameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;
    // Cameras that see each vertex, ascending.
    using VisibilityLists = std::vector<std::vector<std::uint32_t>>;
    using NeighborLists = std::vector<std::vector<std::uint64_t>>;

    PhotometricMesh();
    // Copies the mesh and drops its deleted elements.
    explicit PhotometricMesh(const VeskCore::Mesh& mesh);
    ~PhotometricMesh() override;

    // ---- set-up ----
    // Appends the cameras unless more than 100000 would result ("Too many
    // cameras!"); the cached images are dropped in either case.
    void addCameras(const CameraList& cameras);
    void setCameras(const CameraList& cameras) { addCameras(cameras); }
    // Replaces the mesh by the one in the file (PLY, OBJ or OFF, read by the
    // core's own readers); false, with the reason in the log, otherwise.
    bool loadMesh(const std::string& path);
    // Blank-separated device numbers; words that are no numbers are skipped.
    void setCudaDevices(const std::string& text);
    // Keeps the usable devices, ascending, and makes the first current.
    void setCudaDevices(const std::vector<int>& devices);
    void setCudaDeviceList(const std::vector<int>& devices) { setCudaDevices(devices); }
    void setMaxResolution(int value);
    int getMaxResolution() const { return mMaxResolution; }
    void setStorageFolder(const std::string& folder) { mStorageFolder = folder; }
    void setTempFolder(const std::string& folder) { setStorageFolder(folder); }
    const std::string& getStorageFolder() const { return mStorageFolder; }

    // ---- cameras ----
    std::uint64_t getCameraCount() const { return mCameras.size(); }
    std::string getCameraName(std::uint32_t index) const;
    const CameraList& getCameras() const { return mCameras; }
    const std::vector<int>& getCudaDevices() const { return mCudaDevices; }
    double getResolutionScale(std::uint32_t index) const;
    std::uint32_t getImageWidth(std::uint32_t index) const;
    std::uint32_t getImageHeight(std::uint32_t index) const;
    // The image file of a camera: folder / "camera_<index>.pci"; empty
    // without a folder.
    std::string imageFilePath(std::uint32_t index) const;
    // A camera's part of debug file names: its index and its name reduced
    // to a safe file-name component ("3_left").
    std::string debugFileKey(std::uint32_t index) const;

    // ---- cache ----
    void clearCategory(const std::string& category);
    // 2 or more: all five categories; 1: the geometry arrays; else none.
    void clearStorage(int level);
    void storeImage(const std::string& category, int index, int layer, MobImage<int> image, bool toDevice,
                    bool pitched, bool partition);
    void storeImage(const std::string& category, int index, int layer, MobImage<float> image, bool toDevice,
                    bool pitched, bool partition);
    void storeImage(const std::string& category, int index, int layer, MobImage<double> image, bool toDevice,
                    bool pitched, bool partition);
    template <class I>
    I getStoredImage(const std::string& category, int index, int layer) const;
    template <class E>
    MobImage<E> getHostImage(const std::string& category, int index, int layer) const
    {
        return getStoredImage<MobImage<E>>(category, index, layer);
    }
    template <class E>
    MobDeviceImage<E> getDeviceImage(const std::string& category, int index, int layer) const
    {
        return getStoredImage<MobDeviceImage<E>>(category, index, layer);
    }
    void setStorageCapacity(const std::string& category, int hostCapacity, int deviceCapacity);
    void configureStorage(int imageHostCapacity, int imageDeviceCapacity);
    void removeImageFiles();
    void removeCacheFiles() { removeImageFiles(); }

    // ---- derived data ----
    bool prepareCamera(std::uint32_t index, bool toDevice);
    bool prepareImage(std::uint32_t index, bool toDevice);
    bool ensureImage(std::uint32_t index, bool toDevice) { return prepareImage(index, toDevice); }
    bool prepareVertices(bool toDevice);
    bool prepareTriangles(bool toDevice);
    bool prepareNormals(bool toDevice);
    bool readImageFile(MobImage<float> image, std::uint32_t index);
    // The order of the stored vertex, triangle and normal tables: position
    // j holds vertex vertexOrder[j] and face faceOrder[j], the triangles'
    // corners given by table position. Orders that are no permutations of
    // the mesh's vertices and faces (empty ones) restore the mesh's own.
    // The stored tables are dropped.
    void setTableOrder(std::vector<std::uint32_t> vertexOrder, std::vector<std::uint32_t> faceOrder);
    // An order in which the faces that neighbour on the surface, and so in
    // a view, are near in the tables: the faces breadth first from face 0
    // (and from the first face of each further component), the vertices as
    // those faces first reach them.
    void orderTablesBreadthFirst();
    // The mesh vertex at each table position; empty for the mesh's order.
    const std::vector<std::uint32_t>& tableVertexOrder() const { return mTableVertices; }
    // The z-buffer input of the stored tables: their order's face tables
    // when they are ordered (ZBufferData::InputT).
    ZBufferData::Input tableZBufferInput() const;
    bool writeImageFile(MobImage<float> image, std::uint32_t index);

    // ---- z-buffers, reprojection, visibility ----
    static ZBufferData::Output computeZBuffer(ZBufferData::Input input)
    {
        return ZBufferData::computeZBuffer(input);
    }
    static ZBufferData::DeviceOutput computeZBufferOnDevice(ZBufferData::DeviceInput input)
    {
        return ZBufferData::computeDeviceZBuffer(input);
    }
    static ZBufferData::Output renderZBuffer(ZBufferData::Input input) { return computeZBuffer(input); }
    static ZBufferData::DeviceOutput renderDeviceZBuffer(ZBufferData::DeviceInput input)
    {
        return computeZBufferOnDevice(input);
    }
    bool computeReprojections();
    bool computeReprojectionSizes() { return computeReprojections(); }
    // Empty when the computation was abandoned.
    VisibilityLists computeVisibility();
    static bool isPointVisible(const MobImage<float>& depth, const MobImage<double>& camera, double tolerance,
                               double x, double y, double z);

    // ---- neighbours and vertex moves ----
    NeighborLists findCovisibleNeighbors(int count);
    NeighborLists findClusterNeighbors(int count);
    NeighborLists computeNeighborsByCovisibility(int count) { return findCovisibleNeighbors(count); }
    NeighborLists computeNeighbors(int count) { return findClusterNeighbors(count); }
    // Moves every inner vertex v to p - step * row v (boundary and isolated
    // vertices stay) when the displacement has one row per vertex; then the
    // host geometry arrays are rebuilt.
    void moveVertices(MobImage<double> displacement, double step);
    void applyGradient(MobImage<double> displacement, double step) { moveVertices(displacement, step); }
    void updateGeometry();
    void refreshGeometry() { updateGeometry(); }

private:
    // The stored 3 x count host table of a geometry category, filled by
    // fill(data) when it is not stored yet (count 0: none), and its device
    // copy when asked and there are devices.
    template <class E, class Fill>
    bool prepareTable(const char* category, unsigned int count, E noData, bool toDevice, Fill fill);
    template <class E>
    void storeTyped(const std::string& category, int index, int layer, MobImage<E> image, bool toDevice,
                    bool pitched, bool partition);
    template <template <class> class Image>
    bool reprojections(std::vector<int>& maxPixels);
    template <template <class> class Image>
    VisibilityLists visibility();

    int mMaxResolution = 0;
    std::vector<int> mCudaDevices;
    CameraList mCameras;
    std::string mStorageFolder;
    std::vector<std::uint32_t> mTableVertices, mTableFaces, mTablePositions, mTableFacePositions;
};
